#pragma once

#include "core/ini/IniDocument.h"

#include <QByteArray>
#include <functional>

namespace mirtavel {

// The bytes of an INI file after `edit` has been made to its document, where
// only the lines the edit changed, added or removed differ: every other line
// keeps its bytes, its line end and its encoding. New lines take the line end
// of the line they replace (else the file's first one, else CR LF) and the
// file's encoding: UTF-8, or Windows-1252 while it can hold them; a file that
// cannot turns UTF-8 as a whole, so that no character is lost.
QByteArray editKeepingLines(const QByteArray& bytes, const std::function<void(IniDocument&)>& edit);

} // namespace mirtavel
