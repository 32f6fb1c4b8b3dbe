"""The window as a user meets it, under a real X server and window manager.

Run by scripts/window-trial.sh, which starts Xvfb, openbox and an accessibility bus; this part
finds the controls through AT-SPI (as a screen reader does), moves the real mouse and keys with
xdotool, and reads the stacking of the windows back from the window manager.
"""

import os
import subprocess
import sys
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


env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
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
        ran = wait_for(lambda: text_of(done_count) == text_of(target_count) and
                       has_state(start, pyatspi.STATE_ENABLED) and
                       find(main, "text", "Testo d'uscita").queryText().characterCount > 0, 20)
        check("Return on Start runs the generation to its count", bool(ran))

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
    program.terminate()
    try:
        program.wait(10)
    except subprocess.TimeoutExpired:
        program.kill()

failed = results.count(False)
print(f"window trial: {len(results) - failed} passed, {failed} failed")
sys.exit(1 if failed else 0)
