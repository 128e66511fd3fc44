#pragma once

#include <QByteArray>
#include <QString>
#include <utility>

// The text of a job file: its name, then any further "Key=value" lines given
// per section. Unknown sections are left out; keys the reader knows default.
struct JobText
{
    explicit JobText(QString name) : nome(std::move(name)) {}

    QString nome;
    QByteArray geral = "Desligar=0\n"; // further [Geral] lines
    QByteArray log = "BIcon=2\nLOGLevel=2\n";
    QByteArray agenda = "Manual=False\nHora=12:00:00\n";
    QByteArray dias = "Seg=True\nQua=True\n";
    QByteArray locais;

    QByteArray text() const
    {
        return "[Geral]\nNome=" + nome.toUtf8() + "\nTipo=0\n" + geral + "[LOG]\n" + log +
               "[Agenda]\n" + agenda + "[Dias]\n" + dias + "[Locais]\n" + locais;
    }
};
