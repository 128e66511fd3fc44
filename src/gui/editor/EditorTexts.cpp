/*
 * Gives the editor's own messages in Portuguese when the default language is Portuguese, and in
 * English for any other language.
 */
#include "gui/editor/EditorTexts.h"

#include "core/text/Texts.h"

namespace mirtavel::gui {

QString editorText(EditorText which)
{
    // The language is read on each call, so a language change applies to the next text asked for.
    const bool portuguese = defaultLang() == kPortuguese;
    const auto pick = [portuguese](const char* pt, const char* en) {
        // The literals are UTF-8, which fromUtf8 decodes so the accented Portuguese letters come
        // out right.
        return QString::fromUtf8(portuguese ? pt : en);
    };
    switch (which) {
    case EditorText::NameCannotBeFileName:
        return pick("O nome \"%1\" não pode ser o nome de um arquivo. Ele não pode ser \".\" ou "
                    "\"..\", começar com um ponto, conter \"/\", \"\\\" ou caracteres de "
                    "controle, nem ser longo demais.",
                    "The name \"%1\" cannot be a file name. It cannot be \".\" or \"..\", begin "
                    "with a dot, hold \"/\", \"\\\" or control characters, or be too long.");
    case EditorText::DestinationInsideSource:
        // FrmBackUp fills %1 with the destination and %2 with the source folder in one arg call.
        return pick("O destino %1 fica dentro de %2, que este backup salva. Cada execução "
                    "salvará também as cópias anteriores.",
                    "The destination %1 lies inside %2, which this backup saves. Each run "
                    "will back up the earlier backups too.");
    case EditorText::CannotOpenJob:
        return pick("Não foi possível abrir este backup:\n%1",
                    "This backup job could not be opened:\n%1");
    case EditorText::CannotSaveJob:
        return pick("Não foi possível salvar este backup:\n%1",
                    "This backup job could not be saved:\n%1");
    case EditorText::PasswordTooShort:
        // %1 appears twice, and a single arg(n) replaces both occurrences with the same number.
        return pick("Uma senha com menos de %1 caracteres não protege o arquivo ZIP. Use ao menos "
                    "%1 caracteres ou deixe a senha vazia.",
                    "A password of fewer than %1 characters does not protect the ZIP file. Use "
                    "at least %1 characters, or leave the password empty.");
    case EditorText::ShowPassword:
        return pick("Mostrar", "Show");
    case EditorText::ShowPasswordTip:
        return pick("Mostra a senha enquanto o botão estiver pressionado.",
                    "Shows the password while the button is held down.");
    case EditorText::CopyOnlyChanged:
        return pick("Copiar só os arquivos alterados", "Copy only the files that changed");
    case EditorText::CopyOnlyChangedTip:
        return pick("Um arquivo cuja cópia tem o mesmo tamanho e a mesma data de modificação "
                    "não é copiado de novo. Desmarcado, cada execução copia todos os arquivos.",
                    "A file whose copy has the same size and modification time is not copied "
                    "again. Unticked, every run copies every file.");
    }
    // Reached only for a value outside the enumerators, which gets an empty text.
    return QString();
}

} // namespace mirtavel::gui
