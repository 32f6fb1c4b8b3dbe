"""The window as a user meets it, under a real X server and window manager.

Run by scripts/window-trial.sh, which starts Xvfb, openbox and an accessibility bus; this part
finds the controls through AT-SPI (as a screen reader does), moves the real mouse and keys with
xdotool, and reads the stacking of the windows back from the window manager.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi

PROGRAM_DIR = sys.argv[1]
SHOT = sys.argv[2]
results = []


def check(what, ok, detail=""):
    results.append(ok)
    print(("ok   " if ok else "FAIL ") + what + (f" ({detail})" if detail and not ok else ""))
    sys.stdout.flush()


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout.strip()


def wait_for(condition, seconds=10.0):
    end = time.time() + seconds
    while time.time() < end:
        try:
            value = condition()
            if value:
                return value
        except Exception:
            pass
        time.sleep(0.1)
    return None


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "ciarlotto":
            return app
    return None


def find(root, role, name=None):
    """The first object below root with this role (and name), depth first."""
    def match(o):
        return o.getRoleName() == role and (name is None or o.name == name)
    return pyatspi.findDescendant(root, match) if root is not None else None


def top_level(role, name):
    app = application()
    if app is None:
        return None
    for child in app:
        if child is not None and child.getRoleName() == role and child.name == name:
            return child
    return None


def click(obj):
    x, y, w, h = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    xdotool("mousemove", str(x + w // 2), str(y + h // 2))
    time.sleep(0.1)
    xdotool("click", "1")


def text_of(obj):
    t = obj.queryText()
    return t.getText(0, t.characterCount)


def has_state(obj, state):
    return obj.getState().contains(state)


def focus_by_tab(window, obj, tries=30):
    for _ in range(tries):
        if has_state(obj, pyatspi.STATE_FOCUSED):
            return True
        xdotool("key", "Tab")
        time.sleep(0.15)
    return has_state(obj, pyatspi.STATE_FOCUSED)


def stacking():
    out = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], capture_output=True,
                         text=True).stdout
    return [int(w, 16) for w in out.split("#")[-1].replace(",", " ").split()] if "#" in out else []


def window_id(name):
    ids = xdotool("search", "--onlyvisible", "--name", f"^{name}$").split()
    return int(ids[-1]) if ids else None


def transient_for(wid):
    out = subprocess.run(["xprop", "-id", str(wid), "WM_TRANSIENT_FOR"], capture_output=True,
                         text=True).stdout
    return int(out.split("#")[-1].strip(), 16) if "#" in out else None


def clipboard():
    return subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True).stdout


def stop(program):
    """Ends the program, killing it if it does not end within 10 s."""
    program.terminate()
    try:
        program.wait(10)
    except subprocess.TimeoutExpired:
        program.kill()


def listing(folder):
    found = []
    for root, dirs, files in os.walk(folder):
        found += [os.path.relpath(os.path.join(root, name), folder) for name in dirs + files]
    return sorted(found)


def value_of(obj):
    try:
        return obj.queryValue().currentValue
    except Exception:
        return None


# The program keeps no state: it runs with a home folder of its own, which must stay empty.
home = tempfile.mkdtemp(prefix="ciarlotto-trial-home-")
work = tempfile.mkdtemp(prefix="ciarlotto-trial-")
env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", HOME=home,
           XDG_CONFIG_HOME=os.path.join(home, ".config"),
           XDG_CACHE_HOME=os.path.join(home, ".cache"),
           XDG_DATA_HOME=os.path.join(home, ".local", "share"))
program = subprocess.Popen([os.path.join(PROGRAM_DIR, "ciarlotto")], cwd="/", env=env)
try:
    main = wait_for(lambda: top_level("frame", "Ciarlotto"), 20)
    check("the main window is a frame named Ciarlotto", main is not None)
    if main is None:
        sys.exit(1)
    main_id = wait_for(lambda: window_id("Ciarlotto"))

    load = find(main, "push button", "Load")
    start = find(main, "push button", "Start")
    source = find(main, "text", "Testo d'ingresso")
    source_count = find(main, "text", "Caratteri del testo d'ingresso")
    done_count = find(main, "text", "Caratteri generati")
    target_count = find(main, "text", "Caratteri da generare")
    check("the controls are named by what they hold",
          None not in (load, start, source, source_count, done_count, target_count))
    check("read-only count boxes are not editable",
          done_count is not None and not has_state(done_count, pyatspi.STATE_EDITABLE))

    # Load opens the dialog, above its window and transient for it.
    click(load)
    dialog = wait_for(lambda: top_level("dialog", "Load Text File"))
    check("Load opens a dialog named Load Text File", dialog is not None)
    dialog_id = wait_for(lambda: window_id("Load Text File"))
    check("the dialog is transient for the main window",
          dialog_id is not None and transient_for(dialog_id) == main_id,
          f"{dialog_id} -> {dialog_id and transient_for(dialog_id)}, main {main_id}")

    # A click on the disabled main window must not hide the dialog.
    click(source)
    time.sleep(0.7)
    order = stacking()
    check("a click on the main window leaves the dialog above it",
          dialog_id in order and main_id in order and order.index(dialog_id) > order.index(main_id),
          f"stacking {order}")
    active = wait_for(lambda: xdotool("getactivewindow") == str(dialog_id), 3)
    check("a click on the main window gives the keyboard back to the dialog", bool(active),
          f"active {xdotool('getactivewindow')}, dialog {dialog_id}")

    # The drive box is heard as a stock combo box is: by the drive chosen, its drives as its list.
    drive = find(dialog, "combo box") if dialog else None
    drives = [item.name for item in find(drive, "list")] if drive and find(drive, "list") else []
    check("the drive box is named by the drive chosen, with the drives as its list",
          drive is not None and drive.name.startswith("/") and drive.name in drives and
          drive.description == "Drive", f"{drive and drive.name} of {drives}")

    # Return on a file in the file list loads it.
    files = find(dialog, "list", "Files") if dialog else None
    check("the dialog's file list is named Files", files is not None)
    sample = wait_for(lambda: find(files, "list item", "esempio.txt")) if files else None
    check("the file list shows esempio.txt", sample is not None)
    if sample is not None:
        click(sample)
        time.sleep(0.3)
        xdotool("key", "Return")
        gone = wait_for(lambda: window_id("Load Text File") is None, 15)
        check("Return on a file loads it and closes the dialog", bool(gone))
        loaded = wait_for(lambda: int(text_of(source_count) or "0") > 0, 15)
        check("the loaded text's length is shown", bool(loaded))

        # Return on the focused Start button runs.
        check("Tab reaches Start", focus_by_tab(main, start))
        xdotool("key", "Return")
        output = find(main, "text", "Testo d'uscita")
        ran = wait_for(lambda: text_of(done_count) == text_of(target_count) and
                       has_state(start, pyatspi.STATE_ENABLED) and
                       output.queryText().characterCount > 0, 20)
        check("Return on Start runs the generation to its count", bool(ran))

        # "Copia comando" from the output box's menu, by the mouse: the line it copies writes,
        # through the shell, the very bytes that "Salva con nome…" saves.
        # (Qt keeps a popup menu out of the application's tree: it is driven by its keys, Up
        # from none chosen taking its last entry.)
        x, y, w, h = output.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        xdotool("mousemove", str(x + w // 2), str(y + h // 2))
        xdotool("click", "3")
        time.sleep(0.5)
        xdotool("key", "Up")
        time.sleep(0.2)
        xdotool("key", "Return")
        command = wait_for(clipboard) or b""
        check("Copia comando, the output menu's last entry, puts a line of shell on the clipboard",
              command.count(b"\n") == 0 and b"--random-seed" in command, command.decode(errors="replace"))
        saved = os.path.join(work, "uscita.txt")
        xdotool("key", "ctrl+s")
        save = wait_for(lambda: window_id("Save Text File"))
        check("Ctrl+S opens the save dialog", bool(save))
        if save:
            time.sleep(0.5)
            xdotool("type", "--delay", "20", saved)
            xdotool("key", "Return")
            wait_for(lambda: os.path.exists(saved) and window_id("Save Text File") is None, 10)
        written = open(saved, "rb").read() if os.path.exists(saved) else None
        again = subprocess.run(["/bin/sh", "-c", command.decode()], capture_output=True).stdout
        check("the copied command writes the saved text byte for byte",
              written is not None and again == written,
              f"{len(again)} bytes written again, {written and len(written)} saved")

        # Return on Load opens the dialog again; Escape closes it.
        check("Tab reaches Load", focus_by_tab(main, load))
        xdotool("key", "Return")
        check("Return on Load opens the dialog", bool(wait_for(lambda: window_id("Load Text File"))))
        xdotool("key", "Escape")
        check("Escape closes the dialog",
              bool(wait_for(lambda: window_id("Load Text File") is None)))

    time.sleep(0.5)
    subprocess.run(["import", "-window", "root", SHOT], check=False)
finally:
    stop(program)

check("a load, a run and a save leave the home folder empty", listing(home) == [],
      " ".join(listing(home)))

# With CIARLOTTO_TRIAL_BIG=1: the notice over the output while a large text's model is built
# tells a screen reader its share done, as a value that grows.
if os.environ.get("CIARLOTTO_TRIAL_BIG") == "1":
    big = os.path.join(work, "grande.txt")
    with open(os.path.join(PROGRAM_DIR, "esempio.txt"), "rb") as sample:
        piece = sample.read()
    with open(big, "wb") as out:
        for _ in range(400_000_000 // len(piece) + 1):
            out.write(piece)
    program = subprocess.Popen([os.path.join(PROGRAM_DIR, "ciarlotto"), big], cwd="/", env=env)
    try:
        main = wait_for(lambda: top_level("frame", "Ciarlotto"), 20)
        start = find(main, "push button", "Start") if main else None
        depth = find(main, "combo box", "Profondità") if main else None
        wait_for(lambda: has_state(start, pyatspi.STATE_ENABLED), 60)
        if depth is not None:
            edit = find(depth, "text") or depth
            click(edit)
            xdotool("key", "ctrl+a")
            xdotool("type", "10")
        click(start)
        values = []
        notice = None
        end = time.time() + 60
        while time.time() < end:
            notice = notice or find(main, "notification")
            if notice is not None:
                value = value_of(notice)
                if value is not None and (not values or values[-1] != value):
                    values.append(value)
            if has_state(start, pyatspi.STATE_ENABLED) and values:
                break
            time.sleep(0.02)
        check("the notice of long work is named by what goes on",
              notice is not None and notice.name == "Preparazione del testo\u2026",
              notice and notice.name)
        print(f"     shares heard: {values}")
        check("the notice's share done reaches the bus as a growing value",
              len(values) >= 2 and values == sorted(values) and values[-1] > 0, f"{values}")
    finally:
        stop(program)

shutil.rmtree(work, ignore_errors=True)
shutil.rmtree(home, ignore_errors=True)

failed = results.count(False)
print(f"window trial: {len(results) - failed} passed, {failed} failed")
sys.exit(1 if failed else 0)
