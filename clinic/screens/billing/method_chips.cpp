/*
 * Turns the account's payment methods into single-choice chips: the key is the chip's value, the
 * label is what the user reads.
 */
#include "method_chips.h"

#include "choice_chips.h"

ChoiceChips *methodChips(const Clinic &clinic, const QString &chosen, QWidget *parent)
{
    QList<ChipOption> options;
    for (const auto &[key, label] : clinic.methods())
        options << ChipOption { key, label };
    auto *chips = new ChoiceChips(options, ChoiceChips::Mode::Single, parent);
    chips->setObjectName(QStringLiteral("methods"));
    chips->setValue(chosen);
    return chips;
}
