/*
 * Maps ProgramSettings and the main window's position to and from the WindowStile and DataFile
 * sections of a SettingsStore. Every integer goes through toInt16, so a missing or malformed value
 * falls back to the caller's default. Loading then resets oversized window positions and clamps a
 * negative file count. Writing and clearing each run inside one batch, so the file is replaced
 * once per call.
 */
#include "programsettings.h"

#include "data/dataformat.h"

#include <optional>

namespace {

const QString WindowStile = QStringLiteral("WindowStile");
const QString DataFile = QStringLiteral("DataFile");

// A stored integer: optional blanks, an optional sign, decimal digits, optional
// blanks, within -32768..32767. Anything else is not a number.
std::optional<qint16> toInt16(const QString &text)
{
    const QStringView digits = trimBlanks(text);
    qsizetype i = 0;
    const qsizetype end = digits.size();
    bool negative = false;
    if (i < end && (digits.at(i) == QLatin1Char('-') || digits.at(i) == QLatin1Char('+'))) {
        negative = digits.at(i) == QLatin1Char('-');
        ++i;
    }
    // A lone sign or blank text is not a number.
    if (i == end)
        return std::nullopt;
    int value = 0;
    for (; i < end; ++i) {
        const char16_t c = digits.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        // Stopping once the value passes 32768 keeps the int from overflowing on long digit
        // strings, yet still lets "-32768" through, since 32768 is negated below; "+32768" fails
        // the check after the loop.
        if (value > 32768)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > 32767)
        return std::nullopt;
    return qint16(value);
}

QString fileKey(int n)
{
    // fileKey(3) gives "File3".
    return QStringLiteral("File") + QString::number(n);
}

}  // namespace

qint16 readInt16(const SettingsStore &store, const QString &section, const QString &key, qint16 defaultValue)
{
    // The default goes to the store as text, so a missing key parses back to defaultValue;
    // malformed text reaches it through value_or.
    return toInt16(store.read(section, key, QString::number(defaultValue))).value_or(defaultValue);
}

StoredPosition loadSettings(const SettingsStore &store, ProgramSettings &s, const QString &programDir)
{
    StoredPosition pos;
    pos.WindowX = readInt16(store, WindowStile, QStringLiteral("WindowX"), 2000);
    pos.WindowY = readInt16(store, WindowStile, QStringLiteral("WindowY"), 1400);

    const qint16 incSerOn = readInt16(store, WindowStile, QStringLiteral("IncSerON"), 0);

    s.ClipSerFlag = readInt16(store, WindowStile, QStringLiteral("ClipBoardSearch"), 0);
    s.DataSourceMode = readInt16(store, WindowStile, QStringLiteral("DataSource"), 0);

    s.DataFileCount = qMax<qint16>(0, readInt16(store, DataFile, QStringLiteral("MaxDataFile"), 0));
    // One more entry than the count, so DataFiles[n] lines up with key "File" n and slot 0 stays
    // empty.
    s.DataFiles = QStringList(s.DataFileCount + 1, QString());

    // A missing key gives an empty entry; the count stays as stored.
    for (int n = 1; n <= s.DataFileCount; ++n)
        s.DataFiles[n] = store.read(DataFile, fileKey(n), QString());

    s.DataDir = store.read(DataFile, QStringLiteral("Dir"), programDir);

    // The stored option is taken as it is: 0 off, 1 on, anything else off.
    const qint16 incSerFlag = incSerOn;

    // Only positions that are too large are reset; negative ones are kept.
    if (pos.WindowX > 12000)
        pos.WindowX = 2000;
    if (pos.WindowY > 10000)
        pos.WindowY = 1400;

    s.IncSerFlag = incSerFlag;
    return pos;
}

void writeSettings(SettingsStore &store, const ProgramSettings &s, qint16 WindowX, qint16 WindowY, qint16 Window2X,
                   qint16 Window2Y, qint16 IncSerON)
{
    // One replacement of the file for all keys.
    store.beginBatch();
    store.write(WindowStile, QStringLiteral("WindowX"), QString::number(WindowX));
    store.write(WindowStile, QStringLiteral("WindowY"), QString::number(WindowY));
    store.write(WindowStile, QStringLiteral("Window2X"), QString::number(Window2X));
    store.write(WindowStile, QStringLiteral("Window2Y"), QString::number(Window2Y));
    // The IncSerON argument, not s.IncSerFlag, is what gets stored.
    store.write(WindowStile, QStringLiteral("IncSerON"), QString::number(IncSerON));
    store.write(WindowStile, QStringLiteral("ClipBoardSearch"), QString::number(s.ClipSerFlag));
    store.write(WindowStile, QStringLiteral("DataSource"), QString::number(s.DataSourceMode));

    store.write(DataFile, QStringLiteral("Dir"), s.DataDir);
    // The count is written as is; value(n) below writes an empty string for any slot beyond the
    // list's end.
    store.write(DataFile, QStringLiteral("MaxDataFile"), QString::number(s.DataFileCount));
    // Keys above the count stay as they are.
    for (int n = 1; n <= s.DataFileCount; ++n)
        store.write(DataFile, fileKey(n), s.DataFiles.value(n));
    store.endBatch();
}

void clearStoredDataFiles(SettingsStore &store)
{
    store.beginBatch();
    store.deleteSection(DataFile);
    // Inside the same batch, so the section's removal and the new zero count reach the file
    // together.
    store.write(DataFile, QStringLiteral("MaxDataFile"), QStringLiteral("0"));
    store.endBatch();
}
