#pragma once

#include <QByteArray>
#include <QJsonArray>

// A made-up catalogue of drugs with Arabic and Latin trade names, the same on every run.
class DrugCatalogue
{
public:
    explicit DrugCatalogue(int count);

    const QJsonArray &drugs() const { return m_drugs; }
    // The list as compact JSON text, written once: every first page of a pull carries it.
    const QByteArray &drugsText() const { return m_text; }
    int count() const { return int(m_drugs.size()); }

private:
    QJsonArray m_drugs;
    QByteArray m_text;
};
