#!/usr/bin/python3
"""A newcomer makes a copy job in the job editor with the mouse and the keyboard: Add from
the BackUps menu, a name typed, a folder picked in the folder picker, copy chosen, the
destination typed into the picker, a manual start; saved, the job shows in the grid and
mirtavel-cli runs it. Opened again by a double-click, the editor shows what was saved.
A picture of each page is kept."""
import os

import mirtavel_e2e as e2e

PICKER = "Select the folder. All files inside this folder will be saved."


def next_page(s, editor, banner, picture):
    s.click(s.find(name="Next", role="push button", showing=True, root=editor))
    s.find(name=banner, role="label", showing=True, root=editor)
    s.screenshot(picture)


def pick_folder(s, button, choose):
    """Opens the folder picker with `button`; `choose(picker)` picks in it."""
    s.click(button)
    picker = s.find(role="dialog", name=PICKER, showing=True)
    choose(picker)
    s.click(s.find(name="Choose", role="push button", showing=True, root=picker))
    s.wait_for(lambda: not s.find_all(role="dialog", name=PICKER, showing=True),
               "the folder picker to close")


def main():
    with e2e.Session(language="en") as s:
        pictures = s.write_tree("home/Pictures", {"cat.txt": "cat", "2024/dog.txt": "dog"})
        backups = s.path("backups")
        os.makedirs(backups)

        s.start(window_name="Mirtavel - Automatic BackUp.")
        grid = s.find(role=e2e.GRID_ROLES, showing=True)
        assert s.table_rows(grid) == [], s.table_rows(grid)
        s.click(s.find(name="BackUps", showing=True))
        s.click(s.find(name="Add...", role="menu item", showing=True))

        # General information: the name box has the focus, its proposal selected.
        editor = s.find(role="dialog", showing=True)
        s.find(name="General information", role="label", showing=True, root=editor)
        s.type_text("Photos")
        s.find(role="dialog", name="Backup : Photos", showing=True)
        s.screenshot("1-general")

        # Files to back up: the folder clicked in the picker's list of the home folder.
        next_page(s, editor, "Files to back up", "2-sources-empty")

        def click_pictures(picker):
            files = s.find(name="Files", role=e2e.GRID_ROLES, showing=True, root=picker)
            s.wait_for(lambda: ["Pictures"] in [row[:1] for row in s.table_rows(files)],
                       "Pictures in the picker")
            row = [row[0] for row in s.table_rows(files)].index("Pictures")
            s.click(s.table_cell(files, row, 0))
            s.screenshot("3-folder-picker")

        pick_folder(s, s.find(name="Add folder", role="push button", showing=True, root=editor),
                    click_pictures)
        sources = s.find(name="Files to add", role=e2e.GRID_ROLES, showing=True, root=editor)
        s.wait_for(lambda: s.table_rows(sources) == [[pictures, "Folder"]], "the source listed")
        s.screenshot("4-sources")

        # Where to save the backup: copy chosen with the keyboard, the folder typed in the picker.
        next_page(s, editor, "Where to save the backup", "5-destination-zip")
        s.key("Up")  # the operation list has the focus: Copy files
        s.find(name="Copy files", role="combo box", showing=True, root=editor)

        def type_backups(picker):
            s.click(s.find(name="Directory:", role="text", showing=True, root=picker))
            # Ending in "/" lists the empty folder: no completion pops up over Choose.
            s.type_text(backups + "/")

        pick_folder(s, s.find(name="Browse", role="push button", showing=True, root=editor),
                    type_backups)
        destination = s.find(name="Where to save the backup", role="text", showing=True, root=editor)
        s.wait_for(lambda: destination.queryText().getText(0, -1) == backups + "/",
                   "the destination filled in")
        s.screenshot("6-destination")

        # A copy has no ZIP options: Next goes to the schedule. Started by hand.
        next_page(s, editor, "Backup scheduling", "7-schedule-automatic")
        s.key("Up")  # the start list has the focus: Manual backup
        s.find(name="Manual backup", role="combo box", showing=True, root=editor)
        s.screenshot("8-schedule-manual")

        next_page(s, editor, "Advanced options", "9-advanced")
        s.click(s.find(name="Save", role="push button", showing=True, root=editor))
        s.wait_for(lambda: [row[:2] for row in s.table_rows(grid)] == [["Photos", "Man."]],
                   "the new job in the grid")
        s.screenshot("10-main-window")

        result = s.run_cli("--home", s.program_folder, "run", "Photos")
        assert result.returncode == 0, (result.returncode, result.stdout, result.stderr)
        copied = os.path.join(backups, "Root" + pictures)
        for name, text in (("cat.txt", "cat"), ("2024/dog.txt", "dog")):
            with open(os.path.join(copied, name)) as stream:
                assert stream.read() == text, name

        # Opened again, the job shows what was saved, from its list of files.
        # The run's write-back redraws the grid; a double-click that lands while it does is
        # lost, as it would be for a person, who clicks again.
        for attempt in range(3):
            s.click(s.table_cell(grid, 0, 0), double=True)
            try:
                editor = s.find(role="dialog", name="Backup : Photos", showing=True, timeout=15)
                break
            except e2e.E2eError:
                if attempt == 2:
                    raise
        sources = s.find(name="Files to add", role=e2e.GRID_ROLES, showing=True, root=editor)
        assert s.table_rows(sources) == [[pictures, "Folder"]], s.table_rows(sources)
        next_page(s, editor, "Where to save the backup", "11-edit-destination")
        s.find(name="Copy files", role="combo box", showing=True, root=editor)
        destination = s.find(name="Where to save the backup", role="text", showing=True, root=editor)
        assert destination.queryText().getText(0, -1) == backups + "/"
        s.click(s.find(name="Cancel", role="push button", showing=True, root=editor))
        s.wait_for(lambda: not s.find_all(role="dialog", showing=True), "the editor to close")
        s.quit()


if __name__ == "__main__":
    main()
