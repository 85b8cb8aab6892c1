// Inputs: zip archives are read in memory with libzip. A member is an input
// when its name ends in ".csv" (any case); other members are ignored. Refused,
// each with the archive's name: a damaged or truncated archive (libzip's
// consistency check and the members' CRC), more than MaxZipMembers members, a
// member named with an absolute path or a ".." component, an encrypted
// member, CSV members inflating past MaxInputBytes (told by the stored size
// and checked again while inflating, since the stored size may lie), and an
// archive with no CSV member.

#include "inputfile.h"

#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <algorithm>
#include <memory>

namespace convert {

namespace {

bool isZip(const QByteArray &bytes)
{
    return bytes.startsWith("PK\x03\x04") || bytes.startsWith("PK\x05\x06");
}

QString tooLarge(qint64 size)
{
    return QStringLiteral("too large: %1 bytes, at most %2 are read").arg(size).arg(MaxInputBytes);
}

bool unsafeName(const QString &name)
{
    if (name.startsWith(u'/') || name.startsWith(u'\\') || (name.size() > 1 && name[1] == u':'))
        return true;
    const QStringList parts = QString(name).replace(u'\\', u'/').split(u'/');
    return parts.contains(QStringLiteral(".."));
}

struct ZipCloser {
    void operator()(zip_t *z) const { zip_discard(z); }
};
struct FileCloser {
    void operator()(zip_file_t *f) const { zip_fclose(f); }
};

using Archive = std::unique_ptr<zip_t, ZipCloser>;

// The archive in bytes, opened with libzip's consistency check.
Archive openArchive(const QString &path, const QByteArray &bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    if (!source) {
        const QString why = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw Failure{path, 0, QStringLiteral("cannot read the zip archive: ") + why};
    }
    Archive archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive) {
        zip_source_free(source);
        const QString why = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw Failure{path, 0, QStringLiteral("damaged zip archive (truncated download?): ") + why};
    }
    zip_error_fini(&error);
    return archive;
}

// Member i's name and sizes; a member libzip cannot tell is damage.
zip_stat_t memberStat(zip_t *archive, zip_int64_t i, const QString &path)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
        throw Failure{path, 0,
                      QStringLiteral("damaged zip archive: member %1: %2")
                          .arg(i + 1)
                          .arg(QString::fromUtf8(zip_strerror(archive)))};
    return st;
}

// A CSV member's bytes, inflated up to `room` bytes (the cap less what the
// members before took): growth stops at the cap whatever size the archive
// claims, and a member that inflates past it is refused without inflating
// more. `total`: the members' bytes before, for the message.
QByteArray inflateMember(zip_t *archive, zip_int64_t i, const zip_stat_t &st, const QString &where, qint64 total)
{
    std::unique_ptr<zip_file_t, FileCloser> member(zip_fopen_index(archive, zip_uint64_t(i), 0));
    if (!member)
        throw Failure{where, 0, QStringLiteral("cannot read: ") + QString::fromUtf8(zip_strerror(archive))};
    const qint64 room = MaxInputBytes - total;
    const qint64 expected = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
    QByteArray data;
    data.reserve(qsizetype(std::min(expected, room)) + 1);
    char buffer[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(member.get(), buffer, sizeof buffer);
        if (n < 0)
            throw Failure{where, 0,
                          QStringLiteral("damaged zip archive: ")
                              + QString::fromUtf8(zip_error_strerror(zip_file_get_error(member.get())))};
        if (n == 0)
            break;
        if (data.size() + n > room)
            throw Failure{where, 0, tooLarge(total + data.size() + n)};
        if (data.size() + n > data.capacity())
            data.reserve(qsizetype(std::min<qint64>(std::max<qint64>(data.capacity() * 2, data.size() + n), room)));
        data.append(buffer, qsizetype(n));
    }
    return data;
}

// The refusal of an archive without a CSV member, naming a few others.
Failure noCsvMember(const QString &path, const QStringList &others)
{
    return Failure{path, 0,
                   others.isEmpty() ? QStringLiteral("zip archive holds no CSV file: it is empty")
                                    : QStringLiteral("zip archive holds no CSV file (members: %1)")
                                          .arg(others.mid(0, 5).join(QStringLiteral(", "))
                                               + (others.size() > 5 ? QStringLiteral(", ...") : QString()))};
}

std::vector<InputPart> readZip(const QString &path, const QByteArray &bytes)
{
    const Archive archive = openArchive(path, bytes);
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count > MaxZipMembers)
        throw Failure{path, 0,
                      QStringLiteral("zip archive of %1 members: at most %2 are read").arg(count).arg(MaxZipMembers)};

    std::vector<InputPart> parts;
    QStringList others;
    qint64 total = 0;
    const QString zipName = QFileInfo(path).fileName();
    for (zip_int64_t i = 0; i < count; ++i) {
        const zip_stat_t st = memberStat(archive.get(), i, path);
        const QString name = QString::fromUtf8(st.name);
        const QString where = path + u':' + name;
        if (unsafeName(name))
            throw Failure{path, 0, QStringLiteral("member \"%1\" is named outside the archive").arg(name)};
        if (!name.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) {
            others += name;
            continue;
        }
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            throw Failure{path, 0, QStringLiteral("member %1 is encrypted").arg(name)};
        if ((st.valid & ZIP_STAT_SIZE) && st.size > zip_uint64_t(MaxInputBytes - total))
            throw Failure{where, 0, tooLarge(qint64(std::min<zip_uint64_t>(st.size, zip_uint64_t(INT64_MAX))) + total)};
        QByteArray data = inflateMember(archive.get(), i, st, where, total);
        total += data.size();
        // libzip reads the member's DOS date and time as local time.
        const QDateTime modified
            = (st.valid & ZIP_STAT_MTIME) ? QDateTime::fromSecsSinceEpoch(qint64(st.mtime)) : QDateTime();
        parts.push_back({where, name + QStringLiteral(" in ") + zipName, std::move(data), modified});
    }
    if (parts.empty())
        throw noCsvMember(path, others);
    return parts;
}

}  // namespace

std::vector<InputPart> readInputBytes(const QString &path, const QByteArray &bytes)
{
    if (isZip(bytes))
        return readZip(path, bytes);
    if (bytes.size() > MaxInputBytes)
        throw Failure{path, 0, tooLarge(bytes.size())};
    return {{path, QFileInfo(path).fileName(), bytes, QDateTime()}};
}

std::vector<InputPart> readInput(const QString &path, const QString &shownAs)
{
    const QString shown = shownAs.isEmpty() ? path : shownAs;
    QFile in(path);
    if (QFileInfo(path).isDir())
        throw Failure{shown, 0, QStringLiteral("cannot read: it is a folder")};
    if (!in.open(QIODevice::ReadOnly))
        throw Failure{shown, 0, QStringLiteral("cannot read: %1").arg(in.errorString())};
    // A zip archive is no larger than what it holds, give or take its
    // directory; anything larger is refused before it is read.
    if (in.size() > MaxInputBytes + 1024 * 1024)
        throw Failure{shown, 0, tooLarge(in.size())};
    const QByteArray bytes = in.read(MaxInputBytes + 1024 * 1024 + 1);
    if (in.error() != QFileDevice::NoError)
        throw Failure{shown, 0, QStringLiteral("cannot read: %1").arg(in.errorString())};
    return readInputBytes(shown, bytes);
}

}  // namespace convert
