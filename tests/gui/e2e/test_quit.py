#!/usr/bin/python3
"""Told to end, the program ends, whatever it is doing: SIGTERM while the first start's
language question is up (the window never comes, nothing is chosen), and while a run
waits on its shutdown countdown (cancelled: the computer stays on)."""
import os

import mirtavel_e2e as e2e


def main():
    with e2e.Session(language=None) as s:
        s.start_without_window()
        s.find(name="OK", role="push button", showing=True)
        s.screenshot("language-question")
        s.quit()
        settings = os.path.join(s.config, "mirtavel", "Mirtavel.ini")
        if os.path.exists(settings):
            with open(settings, encoding="utf-8") as stored:
                assert "DefaultLang" not in stored.read(), "a language was chosen"

        # One desktop per test: the next start finds a choice made.
        s.store_language("en")
        source = s.write_tree("src", {"a.txt": "a"})
        s.write_job("Night", destino=s.path("dest"), sources=[source], desligar=1)
        s.start(window_name="Mirtavel - Automatic BackUp.")
        grid = s.find(role=e2e.GRID_ROLES, showing=True)
        s.click(s.table_cell(grid, 0, 0))
        s.click(s.find(name="Start now!", role="push button", showing=True))
        s.find(role="dialog", name="Shutting down this computer.", showing=True)
        s.screenshot("shutdown-countdown")
        s.quit()
        with open(os.path.join(s.program_folder, "Night.LOG"), encoding="cp1252") as log:
            assert "Shutting down" not in log.read()


if __name__ == "__main__":
    main()
