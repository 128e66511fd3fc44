#!/usr/bin/python3
"""The main window as a person uses it: the grid lists the jobs, a job started from
the BackUps menu runs and its new last run shows, a job whose destination is missing
shows as failed in its row and the status line and brings a desktop notification, a
click on it shows the job's log, and jobs made and deleted by mirtavel-cli come and go
in the grid without a click."""
import os
import re

import mirtavel_e2e as e2e


def main():
    with e2e.Session(language="en") as s:
        source = s.write_tree("src", {"a.txt": "a.txt", "sub/b.txt": "sub/b.txt"})
        s.write_job("Docs", destino=s.path("dest"), sources=[source])
        s.write_job("Usb", destino="/media/nobody/USB-e2e/bk", sources=[source])

        s.start(window_name="Mirtavel - Automatic BackUp.")
        grid = s.find(role=e2e.GRID_ROLES, showing=True)
        s.wait_for(lambda: len(s.table_rows(grid)) == 2, "two rows")
        rows = s.table_rows(grid)
        assert [row[0] for row in rows] == ["Docs", "Usb"], rows
        assert rows[0][1] == "Man.", rows
        assert s.table_headers(grid)[:5] == ["Name", "Active", "Last", "Next", "Time"], \
            s.table_headers(grid)
        s.find(name="Active", role="label", showing=True)  # the scheduler is on
        s.screenshot("main-window-start")

        # Docs, started from the BackUps menu.
        s.click(s.table_cell(grid, 0, 0))
        s.click(s.find(name="BackUps", showing=True))
        s.click(s.find(name="Start now!", role="menu item", showing=True))
        s.wait_for(lambda: s.table_rows(grid)[0][2] != "00:00:00", "the run of Docs to end")
        copied = os.path.join(s.path("dest"), "Root" + source, "sub", "b.txt")
        assert os.path.isfile(copied), copied
        # The status line says what the run did until the next one.
        done = re.compile(r"Docs: done; saved 2 files \(\d+ Bytes\); took \d+\.\d s$")
        s.find(name=lambda text: bool(done.match(text)), role="label", showing=True)
        s.screenshot("main-window")

        # Usb: its medium is not there. The moment the run ends, its row shows the
        # failed state and the status line names the job and the cause.
        assert s.table_cell(grid, 1, 0).description == "By hand", \
            s.table_cell(grid, 1, 0).description
        s.click(s.table_cell(grid, 1, 0))
        s.click(s.find(name="Start now!", role="push button", showing=True))
        failed = re.compile(r"Usb: failed: [^;]*/media/nobody/USB-e2e/bk[^;]*; "
                            r"nothing was saved; took \d+\.\d s$")
        s.find(name=lambda text: bool(failed.match(text)), role="label", showing=True)
        assert s.table_cell(grid, 1, 0).description == "The last run failed", \
            s.table_cell(grid, 1, 0).description
        s.screenshot("failed-run")
        s.wait_for(lambda: len(s.notifications()) == 1, "a notification")
        note = s.notifications()[0]
        assert note["summary"] == "Backup Usb failed", note
        assert "destination" in note["body"], note

        # A click on it opens the job's log.
        s.click_notification(note["id"])
        viewer = s.find(role="frame", name=os.path.join(s.program_folder, "Usb.LOG"),
                        showing=True)
        s.screenshot("notification-clicked")
        s.click(s.find(name="Close", role="menu item", showing=True, root=viewer))

        # Jobs made and deleted on the command line show in the grid without a click.
        def names():
            try:
                return [row[0] for row in s.table_rows(grid)]
            except Exception:  # a row redrawn while it was read
                return None

        made = s.run_cli("--home", s.program_folder, "new", "Cli", "--copy", s.path("dest"),
                         "--folder", source, "--manual")
        assert made.returncode == 0, made.stderr
        s.wait_for(lambda: names() == ["Cli", "Docs", "Usb"],
                   "the job made on the command line in the grid", timeout=5)
        s.screenshot("job-made-by-cli")
        deleted = s.run_cli("--home", s.program_folder, "delete", "Cli")
        assert deleted.returncode == 0, deleted.stderr
        s.wait_for(lambda: names() == ["Docs", "Usb"],
                   "the job deleted on the command line gone from the grid", timeout=5)
        s.quit()


if __name__ == "__main__":
    main()
