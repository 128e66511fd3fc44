#!/usr/bin/python3
"""The small windows around the main one, as a first-time user meets them: the language
choice at the first start, the switch from the Help menu, the about box, the guide, and
the countdown before a job shuts the computer down (cancelled)."""
import os
import re
import subprocess

import mirtavel_e2e as e2e

# Words only one language uses; the captions common to both use none of them.
PORTUGUESE = {"Sair", "Restaurar", "Arquivo", "Cancelar", "Fechar", "Ajuda", "Excluir", "Incluir",
              "Configurar", "Nome", "Sim", "Sobre", "Hora", "Ativo", "Abrir", "Bem"}
ENGLISH = {"Exit", "Restore", "File", "Cancel", "Close", "Help", "Delete", "Settings", "Name",
           "Yes", "About", "Time", "Active", "Open", "Welcome", "the"}


def open_menu_item(s, menu, *path):
    s.click(s.find(name=menu, showing=True))
    for item in path:
        s.click(s.find(name=item, role="menu item", showing=True))


def foreign_words(s, root, foreign):
    """The words of `foreign` in the names of the controls below root."""
    names = re.findall(r"'([^']*)'", s.names(root, depth=12))
    return sorted({word for name in names for word in re.findall(r"\w+", name) if word in foreign})


def x_window_titles(s):
    """The captions of the program's windows as the window manager gets them."""
    found = subprocess.run(["xdotool", "search", "--pid", str(s.app_process.pid)], env=s.env,
                           capture_output=True, text=True).stdout.split()
    titles = []
    for window in found:
        title = subprocess.run(["xdotool", "getwindowname", window], env=s.env,
                               capture_output=True, text=True).stdout.strip()
        if title:
            titles.append(title)
    return titles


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
        main_window = s.find(role="frame", name="Mirtavel - BackUp automático.", showing=True)
        s.screenshot("main-window-portuguese")
        assert foreign_words(s, main_window, ENGLISH) == [], foreign_words(s, main_window, ENGLISH)
        # The caption alone, nothing appended.
        assert "Mirtavel - BackUp automático." in x_window_titles(s), x_window_titles(s)

        # Qt's own buttons speak Portuguese too.
        open_menu_item(s, "Arquivo", "Sair")
        question = s.find(role=("dialog", "alert"), name="BackUp automático", showing=True)
        s.find(name="Sim", role="push button", showing=True, root=question)
        s.screenshot("exit-question-portuguese")
        s.click(s.find(name="Não", role="push button", showing=True, root=question))

        open_menu_item(s, "Ajuda", "Language / Idioma", "English")
        s.find(role="frame", name="Mirtavel - Automatic BackUp.", showing=True)
        grid = s.find(role=e2e.GRID_ROLES, showing=True)
        assert s.table_headers(grid)[1] == "Active", s.table_headers(grid)
        assert foreign_words(s, main_window, PORTUGUESE) == [], \
            foreign_words(s, main_window, PORTUGUESE)

        open_menu_item(s, "Help", "About")
        about = s.find(role="dialog", name="About Mirtavel", showing=True)
        s.find(name="Version 4.00", role="label", showing=True, root=about)
        s.screenshot("about")
        # System Info: what a bug report needs, the job's destination with its room.
        s.click(s.find(name="System Info...", role="push button", showing=True, root=about))
        info = s.find(role="dialog", name="System information", showing=True)
        s.screenshot("system-info")
        s.click(s.find(name="Close", role="push button", showing=True, root=info))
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
