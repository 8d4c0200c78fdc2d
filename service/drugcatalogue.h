#pragma once

#include <QJsonArray>

// A made-up catalogue of drugs with Arabic and Latin trade names, the same on every run.
class DrugCatalogue
{
public:
    explicit DrugCatalogue(int count);

    const QJsonArray &drugs() const { return m_drugs; }
    int count() const { return int(m_drugs.size()); }

private:
    QJsonArray m_drugs;
};
