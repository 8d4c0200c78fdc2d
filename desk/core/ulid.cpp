#include "ulid.h"

#include "clock.h"

#include <array>

#include <QRandomGenerator>

namespace {
constexpr char16_t alphabet[] = u"0123456789abcdefghjkmnpqrstvwxyz";

struct LastId
{
    qint64 ms = -1;
    std::array<quint8, 16> digits {};
};

LastId &last()
{
    static LastId state;
    return state;
}
} // namespace

QString Ulid::next()
{
    LastId &state = last();
    const qint64 ms = Clock::now().toMSecsSinceEpoch();
    if (ms == state.ms) {
        for (auto digit = state.digits.rbegin(); digit != state.digits.rend(); ++digit) {
            if (*digit < 31) {
                ++*digit;
                break;
            }
            *digit = 0;
        }
    } else {
        QRandomGenerator *random = QRandomGenerator::system();
        for (quint8 &digit : state.digits)
            digit = static_cast<quint8>(random->bounded(32));
        state.ms = ms;
    }

    QString id(26, Qt::Uninitialized);
    quint64 time = static_cast<quint64>(ms);
    for (int k = 9; k >= 0; --k) {
        id[k] = QChar(alphabet[time & 31]);
        time >>= 5;
    }
    for (int k = 0; k < 16; ++k)
        id[10 + k] = QChar(alphabet[state.digits[k]]);
    return id;
}
