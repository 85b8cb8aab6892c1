#!/usr/bin/env python3
"""End-to-end cases: python3 cases.py CASE PROGRAM [SAMPLES_DIR]."""

import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import TWIPS_PER_PX, SCREEN_W, SCREEN_H, Desktop, Failure, crlf, log, wait_for  # noqa: E402
import settingsfile  # noqa: E402  (scripts/, put on the path by harness)

# Two small ASCII data files; "Cedar" is in records of both.
ALPHA = ("Alpha-", ["30000002Cedar Lane", "10000001Oak Street", "20000003Cedar Hill"])
BETA = ("Beta-", ["40000005Pine Road", "15000004Old Cedar Road"])
CEDAR_LINES = ["15000004\tBeta-Old Cedar Road", "20000003\tAlpha-Cedar Hill", "30000002\tAlpha-Cedar Lane"]

# Records of the bundled Okinawa file (47.qnr, derived from Japan Post's data).
OKINAWA = "47.qnr"
MATSU_LINES = ["900-0014\t沖縄県那覇市松尾", "900-0032\t沖縄県那覇市松山",
               "902-0062\t沖縄県那覇市松川", "902-0069\t沖縄県那覇市松島"]
SHURI_AKA_LINES = ["903-0811\t沖縄県那覇市首里赤平町", "903-0813\t沖縄県那覇市首里赤田町"]


def expect_equal(got, expected, what):
    if got != expected:
        raise Failure("%s: got %r, expected %r" % (what, got, expected))
    log("ok:", what)


def expect_outer_position(desk, wid, twips, what):
    """The window's frame stands at the given position in twips (to the pixel)."""
    _, outer = desk.geometry(wid)
    expected = tuple(round(t / TWIPS_PER_PX) for t in twips)
    expect_equal(outer[:2], expected, what + " (outer position in pixels)")


def expect_search_box(desk, text, what):
    """Ctrl+A in the focused search box makes its text the X primary selection."""
    desk.key("ctrl+a")
    try:
        wait_for(what, lambda: desk.clipboard("primary") == text, timeout=5)
    except Failure:
        raise Failure("%s: the search box holds %r, expected %r" % (what, desk.clipboard("primary"), text))
    log("ok:", what)


# What the first exit stores: the defaults, and the dialog's initial position.
DEFAULT_WINDOW_STILE = {"ClipBoardSearch": "0", "DataSource": "0", "IncSerON": "0",
                        "Window2X": "1110", "Window2Y": "1470", "WindowX": "2000", "WindowY": "1400"}


def data_file_section(files, **more):
    return dict(settingsfile.data_list(files), **more)


def open_settings(desk):
    """設定(&I) on the menu bar: the settings dialog, modal and active."""
    desk.key("alt+i")
    dialog = desk.find_window("設定")
    desk.wait_active(dialog)
    return dialog


def press_ok(desk, app, dialog):
    """Ok(&O): the dialog hides, the files are reloaded, the main window is back."""
    desk.key("alt+o")
    wait_for("the settings dialog to hide", lambda: not desk.is_visible(dialog), timeout=20)
    desk.wait_active(app.main, timeout=20)


def add_file_by_dialog(desk, dialog, path):
    """追加(&A), then the path typed into the file dialog's name box and Enter."""
    desk.key("alt+a")
    chooser = desk.wait_new_active({dialog})
    log("file dialog:", repr(desk.window_name(chooser)))
    desk.type(path)
    time.sleep(0.3)
    desk.key("Return")
    try:
        wait_for("the file dialog to close", lambda: not desk.is_visible(chooser), timeout=3)
    except Failure:
        # The name box's completer may take the first Enter.
        desk.key("Return")
        wait_for("the file dialog to close", lambda: not desk.is_visible(chooser), timeout=10)
    desk.wait_active(dialog)


# ---------------------------------------------------------------------- cases

def installed_defaults(program):
    """The "DataFile" section of the defaults beside the program (bin/../share/pellarin), or None."""
    path = os.path.join(os.path.dirname(program), os.pardir, "share", "pellarin", "Pellarin.ini")
    return settingsfile.read(path)["DataFile"] if os.path.exists(path) else None


def first_start(desk):
    """No settings file: default position, the defaults' data list (or none); the menu exit stores the defaults."""
    defaults = installed_defaults(desk.program)
    app = desk.start()
    expect_outer_position(desk, app.main, (2000, 1400), "main window at 2000, 1400 twips")
    client, _ = desk.geometry(app.main)
    expect_equal(client[2], round(6240 / TWIPS_PER_PX), "client area 6240 twips wide")

    # A window made lower than the minimum stays 2200 twips high, frame included.
    desk.x("xdotool", "windowsize", str(app.main), str(client[2]), "40", check=True)
    minimum = round(2200 / TWIPS_PER_PX)
    wait_for("the minimum outer height", lambda: desk.geometry(app.main)[1][3] == minimum)
    log("ok: outer height held at the minimum")

    desk.set_clipboard("before")
    desk.key("ctrl+c")
    desk.expect_clipboard("", "Ctrl+C on the empty list copies the empty text")

    desk.set_clipboard("before")
    desk.type("Tokyo")
    desk.key("Return")
    desk.key("ctrl+c")
    desk.expect_clipboard_kept("before", "a search that finds nothing leaves the clipboard as it was")
    app.expect_running()

    if defaults:
        # The data the defaults list is loaded: a key from it finds records.
        desk.set_clipboard("那覇市松\r\n")
        desk.key("ctrl+v")
        desk.key("Return")
        desk.key("ctrl+c")
        wait_for("the defaults' data to be searched", lambda: "那覇市松" in (desk.clipboard() or ""))
        lines = desk.clipboard().split("\r\n")
        expect_equal(all("那覇市松" in line for line in lines if line), True, "every copied line holds the key")
        log("ok: %d lines found in the defaults' data" % len([l for l in lines if l]))

    app.exit_by_menu()
    data_files = dict(defaults) if defaults else {"MaxDataFile": "0"}
    data_files["Dir"] = os.path.dirname(desk.program)
    expect_equal(desk.read_settings(), {
        "WindowStile": DEFAULT_WINDOW_STILE,
        "DataFile": data_files,
    }, "settings stored at the first exit")


def copy_commands(desk):
    """Listed data files: type, Enter, Ctrl+C; select lines; Ctrl+N, Ctrl+L; click and double-click."""
    a = desk.fixture("alpha.qnr", *ALPHA)
    b = desk.fixture("beta.qnr", *BETA)
    desk.write_settings({"DataFile": data_file_section([a, b])})
    app = desk.start()

    desk.set_clipboard("before")
    desk.type("Cedar")
    desk.key("ctrl+c")
    desk.expect_clipboard("", "typing does not search while the incremental search is off")

    desk.key("Return")
    desk.key("ctrl+c")
    desk.expect_clipboard(crlf(*CEDAR_LINES), "Enter searches; Ctrl+C copies every line with CR LF")

    # Tab to the list (Source, Search_Key, Report); Home selects the first line.
    desk.key("Tab", "Tab", "Home", "shift+Down")
    desk.key("ctrl+n")
    desk.expect_clipboard("15000004\r\n20000003", "Ctrl+N copies the two selected numbers, no line end after the last")
    desk.key("ctrl+l")
    desk.expect_clipboard(crlf(*CEDAR_LINES[:2]), "Ctrl+L copies the two selected lines")
    desk.key("shift+End")
    desk.key("ctrl+n")
    desk.expect_clipboard("15000004\r\n20000003\r\n30000002", "Ctrl+N with all three lines selected")

    # A click on the first line selects it alone; a double-click copies its number.
    client, _ = desk.geometry(app.main)
    list_top = client[3] - round(3360 / TWIPS_PER_PX) + round(600 / TWIPS_PER_PX)  # below the menu bar
    first_line = (round(120 / TWIPS_PER_PX) + 40, list_top + 6)
    desk.click(app.main, *first_line)
    desk.key("ctrl+n")
    desk.expect_clipboard("15000004", "a click selects one line; Ctrl+N copies its 8 characters")
    desk.set_clipboard("before")
    desk.click(app.main, *first_line, repeat=2)
    desk.expect_clipboard("15000004", "a double-click on a line copies its number")

    # Enter in the list searches again with the key of the search box.
    desk.key("Return")
    desk.key("ctrl+c")
    desk.expect_clipboard(crlf(*CEDAR_LINES), "Enter in the list searches again")
    app.exit_by_menu()


def paste_key(desk):
    """A multi-line Japanese clipboard text: Ctrl+V puts its first line into the search box, the list follows."""
    okinawa = desk.sample(OKINAWA)
    desk.write_settings({"WindowStile": {"IncSerON": "1"}, "DataFile": data_file_section([okinawa])})
    app = desk.start()

    desk.type("abc")
    desk.set_clipboard("那覇市松\r\n首里赤\r\n港町\r\n")
    desk.key("ctrl+v")
    desk.key("ctrl+c")
    desk.expect_clipboard(crlf(*MATSU_LINES), "Ctrl+V pastes the first line; the incremental search lists its records")
    expect_search_box(desk, "那覇市松", "the search box holds exactly the first line")

    # Text from Linux programs ends its lines with LF alone: a spreadsheet
    # column, a browser line.
    desk.set_clipboard("首里赤\n港町\n那覇\n")
    desk.key("ctrl+v")
    desk.key("ctrl+c")
    desk.expect_clipboard(crlf(*SHURI_AKA_LINES), "an LF-ended text: Ctrl+V pastes its first line")
    expect_search_box(desk, "首里赤", "the search box holds the LF-ended text's first line")

    # The box's own middle-button paste of the primary selection keeps its first line too.
    desk.key("ctrl+a", "BackSpace")
    desk.set_clipboard("那覇市松\n首里赤\n", selection="primary")
    client, _ = desk.geometry(app.main)
    menu = client[3] - round(3360 / TWIPS_PER_PX)
    desk.click(app.main, round(120 / TWIPS_PER_PX) + 20, menu + round(300 / TWIPS_PER_PX), button=2)
    desk.key("ctrl+c")
    desk.expect_clipboard(crlf(*MATSU_LINES), "a middle-click pastes the selection's first line; the list follows")
    expect_search_box(desk, "那覇市松", "the search box holds the selection's first line")

    desk.set_clipboard("首里赤\r\n")
    desk.key("ctrl+v")
    desk.key("ctrl+c")
    desk.expect_clipboard(crlf(*SHURI_AKA_LINES), "a second paste replaces the key; the list follows")
    app.exit_by_menu()
    expect_equal(desk.read_settings()["WindowStile"]["IncSerON"], "1", "IncSerON kept at exit")


def settings_dialog(desk):
    """Add a data file through the real file dialog, Ok reloads; the menu exit stores list and position."""
    a = desk.fixture("alpha.qnr", *ALPHA)
    okinawa = desk.sample(OKINAWA)
    desk.write_settings({"DataFile": data_file_section([a])})
    app = desk.start()

    desk.set_clipboard("首里赤")
    desk.key("ctrl+v", "Return", "ctrl+c")
    desk.expect_clipboard_kept("首里赤", "before the addition the key finds nothing")

    dialog = open_settings(desk)
    _, outer = desk.geometry(dialog)
    centre = ((SCREEN_W - outer[2]) / 2, (SCREEN_H - outer[3]) / 2)
    if abs(outer[0] - centre[0]) > 3 or abs(outer[1] - centre[1]) > 3:
        raise Failure("the settings dialog at %r is not centred (%r)" % (outer[:2], centre))
    log("ok: the settings dialog is centred")
    add_file_by_dialog(desk, dialog, okinawa)
    press_ok(desk, app, dialog)

    desk.key("Return", "ctrl+c")
    desk.expect_clipboard(crlf(*SHURI_AKA_LINES), "after Ok the added file's records are found")
    desk.key("ctrl+a")
    desk.type("Cedar")
    desk.key("Return", "ctrl+c")
    desk.expect_clipboard(crlf(*CEDAR_LINES[1:]), "the first file is still loaded")

    app.exit_by_menu()
    stored = desk.read_settings()
    expect_equal(stored["DataFile"], data_file_section([a, okinawa], Dir=os.path.dirname(desk.program)),
                 "the new list is stored")
    ws = stored["WindowStile"]
    expect_equal((ws["WindowX"], ws["WindowY"]), ("2000", "1400"), "the main window position is stored")
    dialog_px = (round(int(ws["Window2X"]) / TWIPS_PER_PX), round(int(ws["Window2Y"]) / TWIPS_PER_PX))
    if abs(dialog_px[0] - outer[0]) > 1 or abs(dialog_px[1] - outer[1]) > 1:
        raise Failure("stored dialog position %s, %s twips; the dialog stood at %r px"
                      % (ws["Window2X"], ws["Window2Y"], outer[:2]))
    log("ok: the dialog's position is stored")


# Records for a key typed one character at a time: each of 千, 千代, 千代田 lists fewer.
# ASCII, so that every typed character arrives: xdotool types other text by
# remapping a key first, which a loaded machine can let overtake.
CHIYODA_RECORDS = ["260-0001Chiba Chuo", "300-3500Chiyokawa", "100-0001Chiyoda Chiyoda"]


def chiyoda_lines(key):
    """The result lines of key over CHIYODA_RECORDS, in list order."""
    return sorted(r[:8] + "\t" + r[8:] for r in CHIYODA_RECORDS if key in r[8:])


def incremental_checkbox(desk):
    """Tick ｲﾝｸﾘﾒﾝﾄｻｰﾁ, Ok: the list follows each typed character; the exit stores IncSerON=1, the next start
    shows the box ticked."""
    fixture = desk.fixture("chiyoda.qnr", "", CHIYODA_RECORDS)
    desk.write_settings({"DataFile": data_file_section([fixture])})
    app = desk.start()

    desk.set_clipboard("before")
    desk.type("C")
    desk.key("ctrl+c")
    desk.expect_clipboard("", "with the box unticked typing does not search")
    desk.key("ctrl+a", "BackSpace")

    # The check box's indicator, at the left of its 120, 240 twips in その他の設定 (120, 2640).
    box = (round(240 / TWIPS_PER_PX), round(2880 / TWIPS_PER_PX), round(300 / TWIPS_PER_PX),
           round(375 / TWIPS_PER_PX))
    dialog = open_settings(desk)
    unticked = desk.grab(dialog, box)
    desk.key("alt+i")
    desk.key("Tab")  # the focus back on Ok (past the greyed box), as at an opening
    wait_for("the box to show the tick", lambda: desk.grab(dialog, box) != unticked)
    time.sleep(0.3)
    ticked = desk.grab(dialog, box)
    press_ok(desk, app, dialog)

    key = ""
    for ch in "Chiyod":
        key += ch
        desk.type(ch)
        desk.key("ctrl+c")
        desk.expect_clipboard(crlf(*chiyoda_lines(key)), "typing %r lists its records without Enter" % key)
    app.exit_by_menu()
    expect_equal(desk.read_settings()["WindowStile"]["IncSerON"], "1", "the exit stores IncSerON=1")

    app = desk.start()
    dialog = open_settings(desk)
    wait_for("the box to show the tick after a restart", lambda: desk.grab(dialog, box) == ticked, timeout=5)
    log("ok: after a restart the box shows the tick")
    press_ok(desk, app, dialog)
    desk.type("Chiy")
    desk.key("ctrl+c")
    desk.expect_clipboard(crlf(*chiyoda_lines("Chiy")), "after a restart typing still searches")
    app.exit_by_menu()
    expect_equal(desk.read_settings()["WindowStile"]["IncSerON"], "1", "an untouched box keeps IncSerON=1")


def wm_close(desk):
    """The window manager's close request stores the same values as 終了(&X)."""
    a = desk.fixture("alpha.qnr", *ALPHA)
    b = desk.fixture("beta.qnr", *BETA)
    prepared = {
        "WindowStile": {"WindowX": "3000", "WindowY": "2400", "Window2X": "15", "Window2Y": "30",
                        "IncSerON": "1", "ClipBoardSearch": "1", "DataSource": "0"},
        "DataFile": data_file_section([a, b], Dir="/opt/pellarin-data", File3="/stale/beyond/count.qnr"),
    }
    stored = {}
    for way in ("menu", "wm"):
        desk.write_settings(prepared)
        app = desk.start()
        expect_outer_position(desk, app.main, (3000, 2400), "main window at the stored position")
        desk.type("Cedar")
        desk.key("ctrl+c")
        desk.expect_clipboard(crlf(*CEDAR_LINES), "both files loaded, incremental search on")
        dialog = open_settings(desk)
        _, outer = desk.geometry(dialog)
        press_ok(desk, app, dialog)
        if way == "menu":
            app.exit_by_menu()
        else:
            app.close_by_wm()
        stored[way] = desk.read_settings()
        ws = stored[way]["WindowStile"]
        dialog_px = (round(int(ws["Window2X"]) / TWIPS_PER_PX), round(int(ws["Window2Y"]) / TWIPS_PER_PX))
        if abs(dialog_px[0] - outer[0]) > 1 or abs(dialog_px[1] - outer[1]) > 1:
            raise Failure("%s exit: stored dialog position %s, %s twips; the dialog stood at %r px"
                          % (way, ws["Window2X"], ws["Window2Y"], outer[:2]))
        expect_equal({k: v for k, v in ws.items() if not k.startswith("Window2")},
                     {"WindowX": "3000", "WindowY": "2400", "IncSerON": "1", "ClipBoardSearch": "1",
                      "DataSource": "0"}, way + " exit: window position and options")
        expect_equal(stored[way]["DataFile"], prepared["DataFile"], way + " exit: the data-file list")
    expect_equal(stored["wm"], stored["menu"], "the close request stores what the menu exit stores")


def exit_signals(desk):
    """SIGTERM, SIGHUP and SIGINT store what 終了(&X) stores after the same run."""
    a = desk.fixture("alpha.qnr", *ALPHA)
    prepared = {
        "WindowStile": {"WindowX": "3000", "WindowY": "2400", "IncSerON": "1"},
        "DataFile": data_file_section([a]),
    }
    stored = {}
    for way in ("menu", "SIGTERM", "SIGHUP", "SIGINT"):
        desk.write_settings(prepared)
        app = desk.start()
        # The run's changes: the main window moved, the dialog confirmed at its centre.
        desk.x("xdotool", "windowmove", str(app.main), "150", "90", check=True)
        wait_for("the main window to move", lambda: desk.geometry(app.main)[1][:2] == (150, 90))
        dialog = open_settings(desk)
        press_ok(desk, app, dialog)
        if way == "menu":
            app.exit_by_menu()
        else:
            app.signal(getattr(signal, way))
        stored[way] = desk.read_settings()
        expect_equal(stored[way]["WindowStile"]["WindowX"], "2250", way + ": the moved position is stored")
        expect_equal(stored[way], stored["menu"], way + " stores what the menu exit stores")


def motif_hints(desk, wid):
    """The window's _MOTIF_WM_HINTS as (functions, decorations)."""
    v = desk.prop(wid, "_MOTIF_WM_HINTS")
    if v is None:
        raise Failure("window %d has no _MOTIF_WM_HINTS" % wid)
    fields = [int(f, 16) for f in v.split(",")]
    return fields[1], fields[2]


MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE = 0x08, 0x10
MWM_DECOR_MINIMIZE, MWM_DECOR_MAXIMIZE = 0x20, 0x40


def expect_boxes(desk, wid, minimise, what):
    """The window asks for a minimise box or not, and never for a maximise box."""
    functions, decorations = motif_hints(desk, wid)
    expect_equal((bool(functions & MWM_FUNC_MINIMIZE), bool(decorations & MWM_DECOR_MINIMIZE)), (minimise, minimise),
                 what + ": minimise box asked for" if minimise else what + ": no minimise box asked for")
    expect_equal((bool(functions & MWM_FUNC_MAXIMIZE), bool(decorations & MWM_DECOR_MAXIMIZE)), (False, False),
                 what + ": no maximise box asked for")
    log(what, "- the window manager allows:", desk.prop(wid, "_NET_WM_ALLOWED_ACTIONS"))


def expect_centred(desk, wid, what):
    """The frame stands in the middle of the screen, to the pixel's rounding of the twips."""
    _, outer = desk.geometry(wid)
    centre = ((SCREEN_W - outer[2]) / 2, (SCREEN_H - outer[3]) / 2)
    if abs(outer[0] - centre[0]) > 0.5 or abs(outer[1] - centre[1]) > 0.5:
        raise Failure("%s: frame at %r, size %r; centred would be %r" % (what, outer[:2], outer[2:], centre))
    log("ok:", what, "centred by its own frame")


def window_manager(desk):
    """Boxes, ownership, modality and centring of the windows as a window manager sees them."""
    app = desk.start()
    expect_boxes(desk, app.main, True, "main window")

    # One outer height, one layout: the list and the label below the search
    # box look the same after a minimise and a restore at the same size.
    client, _ = desk.geometry(app.main)
    below = round(600 / TWIPS_PER_PX) + client[3] - round(3360 / TWIPS_PER_PX)
    rect = (0, below, client[2], client[3] - below)
    first = desk.grab(app.main, rect)
    desk.x("xdotool", "windowminimize", str(app.main), check=True)
    wait_for("the main window to be minimised", lambda: not desk.is_visible(app.main))
    desk.x("xdotool", "windowactivate", str(app.main), check=True)
    desk.wait_active(app.main)
    time.sleep(0.3)
    expect_equal(desk.geometry(app.main)[0][2:], client[2:], "the restored window has its size")
    if desk.grab(app.main, rect) != first:
        raise Failure("the list and the status label moved after a minimise and restore at the same size")
    log("ok: the first layout counts the frame")

    main_id = "window id # 0x%x" % app.main
    for title, item in (("ﾊﾞｰｼﾞｮﾝ情報  －Pellarin", "a"), ("ファイル状況", "i")):
        for showing in ("first", "second"):
            app.menu("h", item)
            dialog = desk.find_window(title)
            desk.wait_active(dialog)
            expect_centred(desk, dialog, "%s, %s showing" % (title, showing))
            if showing == "second":
                desk.key("Escape")
                wait_for("the window to hide", lambda: not desk.is_visible(dialog))
                continue
            expect_boxes(desk, dialog, False, title)
            expect_equal(desk.prop(dialog, "WM_TRANSIENT_FOR"), main_id, title + ": owned by the main window")
            if "_NET_WM_STATE_MODAL" not in (desk.prop(dialog, "_NET_WM_STATE") or ""):
                raise Failure(title + ": not marked modal")
            # Minimised all the same (a client's request, as a task bar makes
            # it): the window comes back, above the main window.
            desk.x("xdotool", "windowminimize", str(dialog), check=True)
            time.sleep(0.5)
            desk.x("xdotool", "windowactivate", str(app.main))
            wait_for(title + " to come back", lambda: desk.is_visible(dialog) and desk.is_visible(app.main))
            desk.wait_active(dialog)
            log("ok:", title, "cannot be minimised away from the main window")
            desk.key("Escape")
            wait_for("the window to hide", lambda: not desk.is_visible(dialog))
            desk.x("xdotool", "windowmove", str(app.main), "40", "30", check=True)
            desk.wait_active(app.main)
    app.exit_by_menu()


def wayland(desk):
    """In a Wayland session with X at hand the program runs on X; on Wayland itself the stored positions stay."""
    import shutil
    if not shutil.which("weston"):
        raise Failure("weston is not installed (scripts/test installs it)")
    socket = desk.start_weston()
    prepared = {"WindowStile": {"WindowX": "3000", "WindowY": "2400", "Window2X": "15", "Window2Y": "30",
                                "IncSerON": "1", "ClipBoardSearch": "0", "DataSource": "0"},
                "DataFile": data_file_section([], Dir="/opt/pellarin-data")}
    session = dict(desk.env(), WAYLAND_DISPLAY=socket, XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="GNOME")

    # No platform chosen: X, where the window is placed as stored.
    desk.write_settings(prepared)
    env = {k: v for k, v in session.items() if k != "QT_QPA_PLATFORM"}
    app = desk.start(env)
    expect_outer_position(desk, app.main, (3000, 2400), "without a chosen platform the window is on X, placed")
    app.exit_by_menu()
    expect_equal(desk.read_settings()["WindowStile"]["WindowX"], "3000", "the position read back on X")

    # The user's choice wins: on Wayland nothing reports where windows stand,
    # and the exit leaves the stored positions as they are.
    desk.write_settings(prepared)
    app = desk.start(dict(session, QT_QPA_PLATFORM="wayland"), on_x=False)
    time.sleep(2)
    if desk.windows("^Pellarin$"):
        raise Failure("QT_QPA_PLATFORM=wayland was not followed: the window is on X")
    app.signal(signal.SIGTERM)
    expect_equal(desk.read_settings(), prepared, "on Wayland the exit stores everything, positions unchanged")


# Records for the input method: "matsu" converts to one of these.
MATSU_RECORDS = ["10000001松山町", "20000002まつり", "30000003待つ", "40000004青葉", "50000005末広町"]


def japanese_input(desk):
    """Romaji typed through ibus with anthy, converted and committed: no search while composing."""
    import shutil
    for tool in ("ibus-daemon", "dbus-daemon", "gsettings", "import"):
        if not shutil.which(tool):
            raise Failure(tool + " is not installed (scripts/test installs it)")
    fixture = desk.fixture("matsu.qnr", "", MATSU_RECORDS)
    env = desk.start_ibus()
    # No QT_IM_MODULE: XMODIFIERS alone leads to the ibus input context.
    env = dict(env, XMODIFIERS="@im=ibus")
    env.pop("QT_IM_MODULE", None)
    for incremental in ("1", "0"):
        desk.write_settings({"WindowStile": {"IncSerON": incremental}, "DataFile": data_file_section([fixture])})
        app = desk.start(env)
        desk.ibus_engine("anthy", [("org.freedesktop.ibus.engine.anthy.common", "input-mode", "0")])  # hiragana
        client, _ = desk.geometry(app.main)
        below = round(600 / TWIPS_PER_PX) + client[3] - round(3360 / TWIPS_PER_PX)
        results = (0, below, client[2], client[3] - below)  # the list and the status label
        untouched = desk.grab(app.main, results)

        desk.type("matsu")
        desk.key("space")  # converts
        time.sleep(0.5)
        if desk.grab(app.main, results) != untouched:
            raise Failure("IncSerON=%s: the list or the status changed while composing" % incremental)
        log("ok: no search while composing")
        desk.key("Return")  # commits
        time.sleep(0.5)
        if incremental == "0":
            if desk.grab(app.main, results) != untouched:
                raise Failure("the commit searched with the incremental search off")
            log("ok: with the incremental search off the commit does not search")
            desk.key("Return")
        else:
            wait_for("the commit's search", lambda: desk.grab(app.main, results) != untouched)
        desk.key("ctrl+a")
        committed = wait_for("the committed text", lambda: desk.clipboard("primary"))
        log("committed:", repr(committed))
        if not any("\u3040" <= c <= "\u9fff" for c in committed):
            raise Failure("the input method committed %r, no Japanese" % committed)
        expected = sorted(r[:8] + "\t" + r[8:] for r in MATSU_RECORDS if committed in r[8:])
        if not expected:
            raise Failure("the input method committed %r, which no fixture record holds" % committed)
        desk.key("ctrl+c")
        desk.expect_clipboard(crlf(*expected),
                              "IncSerON=%s: the committed key %r was searched" % (incremental, committed))
        app.exit_by_menu()


def switch_release(root, release):
    """Points root/current at root/<release> in one step, as pellarin-convert --refresh does."""
    link = os.path.join(root, ".current.new")
    os.symlink(release, link)
    os.replace(link, os.path.join(root, "current"))


def refreshed_data(desk):
    """The list names files through a release link: a running window keeps its records when the link
    moves; the settings dialog's Ok and the next start read the new release."""
    root = os.path.join(desk.data, "root")
    os.makedirs(os.path.join(root, "old"))
    os.makedirs(os.path.join(root, "new"))
    desk.fixture("root/old/a.qnr", *ALPHA)
    desk.fixture("root/new/a.qnr", ALPHA[0], ALPHA[1] + ["25000006Cedar Park"])
    switch_release(root, "old")
    desk.write_settings({"DataFile": data_file_section([os.path.join(root, "current", "a.qnr")])})
    old_lines = ["20000003\tAlpha-Cedar Hill", "30000002\tAlpha-Cedar Lane"]
    new_lines = ["20000003\tAlpha-Cedar Hill", "25000006\tAlpha-Cedar Park", "30000002\tAlpha-Cedar Lane"]

    def search(expected, what):
        desk.key("ctrl+a")
        desk.type("Cedar")
        desk.key("Return")
        desk.key("ctrl+c")
        desk.expect_clipboard(crlf(*expected), what)

    app = desk.start()
    search(old_lines, "the old release is loaded")
    switch_release(root, "new")
    search(old_lines, "a running window keeps the records it loaded")
    dialog = open_settings(desk)
    press_ok(desk, app, dialog)
    search(new_lines, "the settings dialog's Ok reads the new release")
    app.exit_by_menu()

    switch_release(root, "old")
    app = desk.start()
    search(old_lines, "a start reads the release the link names")
    app.exit_by_menu()


CASES = {f.__name__: f for f in (first_start, copy_commands, paste_key, settings_dialog, incremental_checkbox,
                                 wm_close, exit_signals, wayland, japanese_input, refreshed_data)}
# The window-manager checks, once under each window manager.
CASES.update({"window_manager_" + wm: window_manager for wm in ("openbox", "xfwm4")})


def main(argv):
    if len(argv) < 3 or argv[1] not in CASES:
        print("usage: cases.py {%s} PROGRAM [SAMPLES_DIR]" % ",".join(CASES), file=sys.stderr)
        return 2
    case = CASES[argv[1]]
    try:
        wm = argv[1].rsplit("_", 1)[1] if argv[1].startswith("window_manager_") else "openbox"
        with Desktop(argv[2], samples=argv[3] if len(argv) > 3 else None, wm=wm) as desk:
            case(desk)
    except Failure as e:
        log("FAIL:", e)
        return 1
    log("PASS:", argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
