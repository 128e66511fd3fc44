"""End-to-end tests of Mirtavel's windows, driven as a person would.

Each test is a script run by ctest with the system /usr/bin/python3 (which has
pyatspi). The harness gives it a desktop of its own: Xvfb, a D-Bus session, the
AT-SPI bus and a stand-in notification service, then starts the built `mirtavel`
on a temporary home (program folder, settings, autostart folder all inside it).
Controls are found through AT-SPI by their accessible names (the caption in the
language in force with "&" removed; picture buttons by their tooltip) and clicked
with xdotool at their extents. Screenshots go under the build folder.

    import mirtavel_e2e as e2e

    with e2e.Session(language="en") as s:
        s.write_job("Docs", destino=s.path("dest"), sources=[s.path("src")])
        s.start()                                    # waits for the main window
        grid = s.find(role=e2e.GRID_ROLES)
        rows = s.table_rows(grid)                    # [["Docs", "Man.", ...], ...]
        s.click(s.find(name="BackUps", showing=True))  # the menu bar's entry
        s.click(s.find(name="Start now!", role="menu item", showing=True))
        s.wait_for(lambda: s.table_rows(grid)[0][2] != "00:00:00", "the run")
        s.screenshot("main-window")                  # e2e-artifacts/<test>/main-window.png
        s.notifications()                            # what the notification service got
        s.quit()                                     # ends mirtavel as the session would

Register the script in tests/gui/CMakeLists.txt:

    mirtavel_add_e2e_test(e2e_restore test_restore.py)

ctest passes MIRTAVEL_GUI (the program), MIRTAVEL_CLI and MIRTAVEL_E2E_ARTIFACTS
(this test's artifact folder) in the environment. Waits poll until a condition
holds, up to a generous limit; nothing asserts how long anything took.
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
GRID_ROLES = ("tree table", "table", "tree")
WAIT_SECONDS = 60.0
POLL_SECONDS = 0.1

pyatspi = None  # imported once the session bus of the test exists


class E2eError(AssertionError):
    pass


def _read_line(stream, what):
    line = stream.readline()
    if not line:
        raise E2eError("%s did not start" % what)
    return line.decode().strip()


class Session:
    """One private desktop and, once started, one mirtavel on it."""

    def __init__(self, language="en", screen="1280x800x24", keep=False):
        self.language = language
        self.screen = screen
        self.keep = keep
        self.program = os.environ.get("MIRTAVEL_GUI", "mirtavel")
        self.cli = os.environ.get("MIRTAVEL_CLI", "mirtavel-cli")
        self.artifacts = os.environ.get("MIRTAVEL_E2E_ARTIFACTS",
                                        os.path.join(os.getcwd(), "e2e-artifacts"))
        self.root = tempfile.mkdtemp(prefix="mirtavel-e2e-")
        self.home = self.path("home")
        self.program_folder = self.path("home/.local/share/mirtavel")
        self.config = self.path("home/.config")
        self.runtime_dir = self.path("runtime")
        self._record = self.path("notifications.jsonl")
        self._processes = []  # (name, Popen), started in this order
        self.app_process = None
        self.env = None

    # -- the desktop -------------------------------------------------------

    def __enter__(self):
        try:
            for folder in (self.program_folder, self.config, self.artifacts):
                os.makedirs(folder, exist_ok=True)
            os.makedirs(self.runtime_dir, mode=0o700, exist_ok=True)
            log = os.path.join(self.artifacts, "mirtavel.log")
            if os.path.exists(log):
                os.remove(log)
            self._start_x()
            self._start_dbus()
            self._start_accessibility()
            self._start_notifications()
            self._store_language()
        except BaseException:
            self.__exit__(*sys.exc_info())
            raise
        return self

    def __exit__(self, kind, value, trace):
        if self.app_process and self.app_process.poll() is None:
            self.app_process.kill()
            self.app_process.wait()
        for _name, process in reversed(self._processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        if not self.keep:
            shutil.rmtree(self.root, ignore_errors=True)
        return False

    def path(self, relative):
        """A path inside this session's temporary folder."""
        return os.path.join(self.root, relative)

    def write_tree(self, relative, files):
        """Writes `files` (relative name: text) below a folder of the session; gives its path."""
        root = self.path(relative)
        os.makedirs(root, exist_ok=True)
        for name, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
            with open(os.path.join(root, name), "w") as out:
                out.write(text)
        return root

    def _spawn(self, name, argv, **kwargs):
        process = subprocess.Popen(argv, env=self.env, **kwargs)
        self._processes.append((name, process))
        return process

    def _start_x(self):
        read_end, write_end = os.pipe()
        self.env = dict(os.environ)
        self._spawn("Xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.screen,
                             "-nolisten", "tcp", "-noreset"],
                    pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end, "rb") as stream:
            display = _read_line(stream, "Xvfb")
        self.env.update({
            "DISPLAY": ":" + display,
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.config,
            "XDG_DATA_HOME": self.path("home/.local/share"),
            "XDG_CACHE_HOME": self.path("home/.cache"),
            "XDG_RUNTIME_DIR": self.runtime_dir,
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "QT_QPA_PLATFORM": "xcb",
            "MIRTAVEL_NO_SHUTDOWN": "1",
            "NO_AT_BRIDGE": "0",
        })
        for key in ("MIRTAVEL_HOME", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                    "AT_SPI_BUS_ADDRESS", "SESSION_MANAGER", "XDG_CURRENT_DESKTOP"):
            self.env.pop(key, None)

    def _start_dbus(self):
        process = self._spawn("dbus-daemon", ["dbus-daemon", "--session", "--nofork",
                                              "--print-address"], stdout=subprocess.PIPE)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = _read_line(process.stdout, "dbus-daemon")
        # This process talks to the same buses as the program.
        for key in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "HOME"):
            os.environ[key] = self.env[key]

    def _name_owned(self, name):
        result = subprocess.run(["dbus-send", "--session", "--print-reply",
                                 "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus.NameHasOwner", "string:" + name],
                                env=self.env, capture_output=True, text=True)
        return "boolean true" in result.stdout

    def _start_accessibility(self):
        self._spawn("at-spi-bus-launcher", ["/usr/libexec/at-spi-bus-launcher",
                                            "--launch-immediately"],
                    stderr=subprocess.DEVNULL)
        self.wait_for(lambda: self._name_owned("org.a11y.Bus"), "the accessibility bus")
        global pyatspi
        if pyatspi is None:
            import pyatspi as module  # noqa: E402 (needs the session bus above)
            pyatspi = module

    def _start_notifications(self):
        self._spawn("notifications", [sys.executable, os.path.join(HERE, "fake_notifications.py"),
                                      self._record])
        self.wait_for(lambda: self._name_owned("org.freedesktop.Notifications"),
                      "the notification service")

    def store_language(self, language):
        """Stores a language choice ("en" or "pt"), as an earlier start would have."""
        self.language = language
        self._store_language()

    def _store_language(self):
        offsets = {"en": "900", "pt": "0"}
        if self.language not in offsets:
            return  # None: the program asks at its first start
        folder = os.path.join(self.config, "mirtavel")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "Mirtavel.ini"), "w", encoding="utf-8") as out:
            out.write("[Lang]\nDefaultLang=%s\n" % offsets[self.language])

    # -- jobs ---------------------------------------------------------------

    def write_job(self, nome, destino, sources=(), manual=True, desligar=0, extra="", tipo=0):
        """Writes <nome>.mvj in the program folder: a copy job of these folders (a ZIP
        job with tipo=1). `extra` is appended as it is (further sections)."""
        lines = ["[Geral]", "Nome=" + nome, "Tipo=%d" % tipo, "Destino=" + destino,
                 "Desligar=%d" % desligar,
                 "[LOG]", "LOGLevel=2", "BIcon=%d" % (3 if manual else 4), "[Agenda]",
                 "Manual=" + ("True" if manual else "False"), "Hora=12:00:00",
                 "[Dias]", "Seg=True", "[Locais]"]
        for index, source in enumerate(sources):
            lines += ["Local%d=%s" % (index, source), "LocalTipo%d=folder" % index]
        with open(os.path.join(self.program_folder, nome + ".mvj"), "w",
                  encoding="utf-8") as out:
            out.write("\n".join(lines) + "\n" + extra)

    # -- the program --------------------------------------------------------

    def start(self, *arguments, window_name=None):
        """Starts mirtavel and waits until its main window is on the accessibility bus."""
        self.start_without_window(*arguments)
        return self.find(role="frame", name=window_name, showing=True)

    def start_without_window(self, *arguments):
        """Starts mirtavel and waits only until it is on the accessibility bus (a
        first start shows the language dialog before the main window)."""
        log = open(os.path.join(self.artifacts, "mirtavel.log"), "ab")
        self.app_process = subprocess.Popen([self.program, *arguments], env=self.env,
                                            stdout=log, stderr=log)
        log.close()
        self.wait_for(lambda: self.application() is not None, "mirtavel on the bus")

    def application(self):
        """The accessible of the running mirtavel, or None."""
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            try:
                if app is not None and app.get_process_id() == self.app_process.pid:
                    return app
            except Exception:  # an application that went away meanwhile
                continue
        return None

    def quit(self, expect_status=0):
        """Ends mirtavel as the session would (SIGTERM: the window's closing steps)."""
        self.app_process.send_signal(signal.SIGTERM)
        status = self.app_process.wait(timeout=WAIT_SECONDS)
        if expect_status is not None and status != expect_status:
            raise E2eError("mirtavel ended with status %d" % status)
        return status

    # -- finding and using controls ------------------------------------------

    @staticmethod
    def _matches(accessible, name, role, showing):
        if callable(name):
            if not name(accessible.name):
                return False
        elif name is not None and accessible.name != name:
            return False
        if role is not None:
            roles = (role,) if isinstance(role, str) else role
            if accessible.getRoleName() not in roles:
                return False
        if showing:
            states = accessible.getState()
            if not states.contains(pyatspi.STATE_SHOWING):
                return False
        return True

    def _search(self, root, name, role, showing, all_matches):
        found = []
        queue = [root]
        while queue:
            accessible = queue.pop(0)
            if accessible is None:
                continue
            try:
                if accessible is not root and self._matches(accessible, name, role, showing):
                    found.append(accessible)
                    if not all_matches:
                        return found
                # The cells of a table are read with table_rows(), not searched.
                if accessible.getRoleName() in GRID_ROLES and role not in (
                        "table cell", "column header"):
                    continue
                queue.extend(accessible.getChildAtIndex(i) for i in range(accessible.childCount))
            except Exception:  # a control that went away meanwhile
                continue
        return found

    def find_all(self, name=None, role=None, showing=False, root=None):
        root = root or self.application()
        return self._search(root, name, role, showing, True) if root else []

    def find(self, name=None, role=None, showing=False, root=None, timeout=WAIT_SECONDS):
        """The first control with this name (or whose name passes this test) and role,
        waiting until it appears."""
        found = []

        def present():
            nonlocal found
            found = self.find_all(name, role, showing, root)
            return bool(found)

        self.wait_for(present, "a control named %r with role %r" % (name, role), timeout)
        return found[0]

    def names(self, root=None, depth=6):
        """The tree of roles and names below root, for a test being written."""
        lines = []

        def walk(accessible, level):
            if accessible is None or level > depth:
                return
            lines.append("  " * level + "%s %r" % (accessible.getRoleName(), accessible.name))
            if accessible.getRoleName() in GRID_ROLES:
                return
            for i in range(accessible.childCount):
                walk(accessible.getChildAtIndex(i), level + 1)

        walk(root or self.application(), 0)
        return "\n".join(lines)

    def centre(self, accessible):
        box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        if box.width <= 0 or box.height <= 0:
            raise E2eError("%r has no extents on screen" % accessible.name)
        return box.x + box.width // 2, box.y + box.height // 2

    def click(self, accessible, button=1, double=False):
        x, y = self.centre(accessible)
        # --sync waits for the pointer to move, which it never does when it is there already
        # (a button that takes the place of the one clicked before).
        if self.pointer() != (x, y):
            self.xdotool("mousemove", "--sync", str(x), str(y))
        self.xdotool("click", "--repeat", "2" if double else "1", str(button))

    def pointer(self):
        """Where the mouse pointer is, as (x, y)."""
        result = subprocess.run(["xdotool", "getmouselocation", "--shell"], env=self.env,
                                check=True, capture_output=True, text=True)
        where = dict(line.split("=", 1) for line in result.stdout.split())
        return int(where["X"]), int(where["Y"])

    def key(self, *keys):
        """Presses keys as xdotool names them ("Return", "ctrl+q", "Delete")."""
        self.xdotool("key", *keys)

    def type_text(self, text):
        self.xdotool("type", "--delay", "20", text)

    def xdotool(self, *arguments):
        subprocess.run(["xdotool", *arguments], env=self.env, check=True)

    def table_rows(self, grid):
        """The cell texts of a grid, row by row."""
        table = grid.queryTable()
        return [[table.getAccessibleAt(row, column).name for column in range(table.nColumns)]
                for row in range(table.nRows)]

    def table_cell(self, grid, row, column):
        """One cell of a grid, to click."""
        return grid.queryTable().getAccessibleAt(row, column)

    def table_headers(self, grid):
        table = grid.queryTable()
        headers = []
        for column in range(table.nColumns):
            header = table.getColumnHeader(column)
            headers.append(header.name if header is not None else table.getColumnDescription(column))
        return headers

    # -- waiting, screenshots, notifications ---------------------------------------

    def wait_for(self, condition, what, timeout=WAIT_SECONDS):
        deadline = time.monotonic() + timeout
        while True:
            if self.app_process is not None and self.app_process.poll() is not None:
                raise E2eError("mirtavel ended (status %s) while waiting for %s"
                               % (self.app_process.returncode, what))
            if condition():
                return
            if time.monotonic() > deadline:
                self.screenshot("timeout")
                raise E2eError("gave up waiting for " + what)
            time.sleep(POLL_SECONDS)

    def screenshot(self, label):
        """Saves the whole screen as <artifacts>/<label>.png and returns its path."""
        target = os.path.join(self.artifacts, label + ".png")
        subprocess.run(["import", "-window", "root", target], env=self.env, check=True,
                       stderr=subprocess.DEVNULL)
        return target

    def notifications(self):
        """The notifications mirtavel asked for, oldest first, as dictionaries."""
        if not os.path.exists(self._record):
            return []
        with open(self._record, encoding="utf-8") as stream:
            return [json.loads(line) for line in stream if line.strip()]

    def click_notification(self, ident, key="default"):
        """What a click on a notification does: the service sends ActionInvoked."""
        subprocess.run(["dbus-send", "--session", "--type=method_call",
                        "--dest=org.freedesktop.Notifications",
                        "/org/freedesktop/Notifications",
                        "org.freedesktop.Notifications.InvokeAction",
                        "uint32:%d" % ident, "string:" + key], env=self.env, check=True)

    def run_cli(self, *arguments):
        """mirtavel-cli on the same program folder and settings."""
        return subprocess.run([self.cli, *arguments], env=self.env, capture_output=True,
                              text=True)
