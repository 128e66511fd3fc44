#!/usr/bin/python3
"""The small windows around the main one, as a first-time user meets them: the language
choice at the first start, the switch from the Help menu, the about box, the guide, and
the countdown before a job shuts the computer down (cancelled)."""
import os

import mirtavel_e2e as e2e


def open_menu_item(s, menu, *path):
    s.click(s.find(name=menu, showing=True))
    for item in path:
        s.click(s.find(name=item, role="menu item", showing=True))


def main():
    with e2e.Session(language=None) as s:
        source = s.write_tree("src", {"a.txt": "a"})
        s.write_job("Night", destino=s.path("dest"), sources=[source], desligar=1)

        # First start: the language dialog counts down in its caption.
        s.start_without_window()
        ok = s.find(name="OK", role="push button", showing=True)
        s.screenshot("language-dialog")
        s.click(s.find(name="Português", showing=True))
        s.find(name="Bem vindo !", role="label", showing=True)
        s.click(ok)
        s.find(role="frame", name="Mirtavel - BackUp automático.", showing=True)
        s.screenshot("main-window-portuguese")

        open_menu_item(s, "Ajuda", "Language / Idioma", "English")
        s.find(role="frame", name="Mirtavel - Automatic BackUp.", showing=True)
        grid = s.find(role=e2e.GRID_ROLES, showing=True)
        assert s.table_headers(grid)[1] == "Active", s.table_headers(grid)

        open_menu_item(s, "Help", "About")
        about = s.find(role="dialog", name="About Mirtavel", showing=True)
        s.find(name="Version 4.00", role="label", showing=True, root=about)
        s.screenshot("about")
        s.click(s.find(name="OK", role="push button", showing=True, root=about))

        open_menu_item(s, "Help", "Contents")
        guide = s.find(name="Mirtavel guide", showing=True)
        s.screenshot("guide")
        s.click(s.find(name="Close", role="push button", showing=True, root=guide))

        # A job that shuts the computer down: the countdown, cancelled.
        s.click(s.table_cell(grid, 0, 0))
        s.click(s.find(name="Start now!", role="push button", showing=True))
        countdown = s.find(role="dialog", name="Shutting down this computer.", showing=True)
        s.screenshot("shutdown-countdown")
        s.click(s.find(name="Cancel", role="push button", showing=True, root=countdown))
        s.wait_for(lambda: s.table_rows(grid)[0][2] != "00:00:00", "the run of Night to end")
        with open(os.path.join(s.program_folder, "Night.LOG"), encoding="cp1252") as log:
            assert "Shutting down" not in log.read()
        s.quit()


if __name__ == "__main__":
    main()
