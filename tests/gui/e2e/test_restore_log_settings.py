#!/usr/bin/python3
"""The windows around a backup, as a newcomer uses them: the job's log from the BackUps
menu, one lost file restored from the job's archive, and e-mail alerts set up and seen
to arrive with the test button (a mail server on this machine)."""
import json
import os
import subprocess
import sys

import mirtavel_e2e as e2e

SMTP_SERVER = os.path.join(e2e.HERE, "..", "..", "support", "smtp_server.py")


def open_menu_item(s, menu, item):
    s.click(s.find(name=menu, showing=True))
    s.click(s.find(name=item, role="menu item", showing=True))


def find_prefixed(s, prefix, role):
    """The one showing control whose name begins with `prefix`."""
    found = []

    def present():
        found[:] = [a for a in s.find_all(role=role, showing=True) if a.name.startswith(prefix)]
        return len(found) == 1

    s.wait_for(present, "a %s named %s..." % (role, prefix))
    return found[0]


def click_menu_arrow(s, button):
    """The arrow at the right end of a button that has a menu."""
    box = button.queryComponent().getExtents(e2e.pyatspi.DESKTOP_COORDS)
    s.xdotool("mousemove", "--sync", str(box.x + box.width - 6), str(box.y + box.height // 2))
    s.xdotool("click", "1")


def main():
    with e2e.Session(language="en") as s:
        source = s.write_tree("src", {"docs/report.txt": "the report", "notes.txt": "notes"})
        archive = s.path("dest/Docs.zip")
        os.makedirs(os.path.dirname(archive))
        s.write_job("Docs", destino=archive, sources=[source], tipo=1)

        s.start(window_name="Mirtavel - Automatic BackUp.")
        grid = s.find(role=e2e.GRID_ROLES, showing=True)
        s.click(s.table_cell(grid, 0, 0))
        s.click(s.find(name="Start now!", role="push button", showing=True))
        s.wait_for(lambda: os.path.isfile(archive) and s.table_rows(grid)[0][2] != "00:00:00",
                   "the archive of Docs")
        log = os.path.join(s.program_folder, "Docs.LOG")
        s.wait_for(lambda: b"Run summary: " in open(log, "rb").read(), "the end of the run")

        # The job's log, from the BackUps menu.
        s.click(s.table_cell(grid, 0, 0))
        open_menu_item(s, "BackUps", "Log file...")
        viewer = s.find(role="frame", name=os.path.join(s.program_folder, "Docs.LOG"),
                        showing=True)
        entries = s.find(name="Log entries", showing=True, root=viewer)
        def messages():
            return [row[0] for row in s.table_rows(entries)]

        s.wait_for(lambda: "Backup finished." in messages(), "the entries of the log")
        assert "ZIP file created." in messages(), messages()
        assert s.table_headers(entries) == ["Message", "Date"], s.table_headers(entries)
        # The run's last line says what it did.
        assert any(m.startswith("Run summary: done; saved 2 files (") for m in messages()), \
            messages()
        s.screenshot("log-viewer")
        s.click(s.find(name="Close", role="menu item", showing=True, root=viewer))

        # One lost file, back from the job's archive.
        lost = os.path.join(source, "docs", "report.txt")
        os.remove(lost)
        open_menu_item(s, "BackUps", "Restore...")
        restore = s.find(role="dialog", name="ZIP file extraction.", showing=True)
        click_menu_arrow(s, s.find(name="Open", showing=True, root=restore))
        s.click(find_prefixed(s, "Docs: Docs.zip", "menu item"))
        listing = s.find(name="Archive contents", showing=True, root=restore)
        # Two files and their two folders.
        s.wait_for(lambda: len(s.table_rows(listing)) == 4, "the entries of the archive")
        rows = s.table_rows(listing)
        row = [r[0] for r in rows].index("report.txt")
        assert rows[row][1:3] == ["10 Bytes", "txt"], rows
        s.find(name="2 files", role="label", showing=True, root=restore)  # folders not counted
        s.click(s.table_cell(listing, row, 0))
        s.screenshot("restore-window")
        restored = s.path("restored")
        os.makedirs(restored)
        s.click(s.find(name="Extract selected", role="push button", showing=True, root=restore))
        s.find(name="Select the folder. All files inside this folder will be saved.",
               showing=True)
        s.type_text(restored)
        s.key("Return")
        s.find(name="All files have been extracted.", role="label", showing=True)
        s.key("Return")
        back = os.path.join(restored, "Root" + source, "docs", "report.txt")
        s.wait_for(lambda: os.path.isfile(back), "the restored file")
        with open(back) as stream:
            assert stream.read() == "the report"
        assert not os.path.exists(os.path.join(restored, "Root" + source, "notes.txt"))
        s.click(s.find(name="Exit", role="push button", showing=True, root=restore))

        # E-mail alerts, tried with the test button before they are saved.
        record = s.path("smtp.jsonl")
        server = subprocess.Popen([sys.executable, SMTP_SERVER, "--record", record],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        try:
            port = e2e._read_line(server.stdout, "the mail server")
            open_menu_item(s, "File", "Settings...")
            config = s.find(role="dialog", name="Settings.", showing=True)
            s.click(s.find(name="Send an e-mail to...", role="radio button", showing=True,
                           root=config))
            for label, value in (("Send an e-mail to...", "me@example.org"),
                                 ("SMTP address (smtp.example.com)", "127.0.0.1"),
                                 ("Sender e-mail", "backup@example.org"),
                                 ("SMTP port", port)):
                box = s.find(name=label, role=("text", "entry"), showing=True, root=config)
                s.click(box)
                s.key("ctrl+a")
                s.type_text(value)
            s.click(s.find(name="Send test message", role="push button", showing=True,
                           root=config))
            s.find(name="Test message sent to me@example.org", role="label", showing=True)
            s.screenshot("settings")
            with open(record, encoding="utf-8") as stream:
                mails = [json.loads(line) for line in stream if '"mail"' in line]
            assert [m["rcpt_tos"] for m in mails] == [["me@example.org"]], mails
            s.click(s.find(name="Save", role="push button", showing=True, root=config))
            s.wait_for(lambda: "Email_SMTP       127.0.0.1" in s.run_cli("alerts", "show").stdout,
                       "the saved settings")
        finally:
            server.stdin.close()
            server.wait(timeout=10)
        s.quit()


if __name__ == "__main__":
    main()
