#pragma once

#include "local_db.h"

#include <functional>
#include <optional>

#include <QCoroTask>
#include <QPointer>
#include <QVariantList>
#include <QWidget>

class QStackedLayout;
class Spinner;

// The untyped part of Live: the store subscription, the load generation, the dependencies and
// the spinner shown until the first value.
class LiveBase : public QWidget
{
    Q_OBJECT
public:
    LiveBase(LocalDb &db, QVariantList deps, QWidget *parent);

    int generation() const { return m_generation; }
    const QVariantList &deps() const { return m_deps; }
    // New dependency values: a different count or any element that differs starts a load.
    void setDeps(const QVariantList &deps);
    // Starts a load now.
    void reload() { startLoad(); }
    // The view built from the latest value (null until the first value arrives).
    QWidget *content() const { return m_content; }
    bool isSpinning() const;

Q_SIGNALS:
    // A value was kept and drawn.
    void loaded();
    // A load failed; what was shown stays.
    void failed(const QString &message);

protected:
    virtual void startLoad() = 0;
    int nextGeneration() { return ++m_generation; }
    void showContent(QWidget *content);

private:
    int m_generation = 0;
    QVariantList m_deps;
    QStackedLayout *m_stack;
    Spinner *m_spinner;
    QPointer<QWidget> m_content;
};

// A view bound to the local store. It runs its loader, shows a spinner until the first value,
// and loads again on every change notification of the store and whenever its dependencies
// change. A value that arrives after a newer load has started is dropped, so a burst of
// notifications shows only the last result.
//
// The builder is given the view it built last time (null the first time) and the value; it
// returns the view to show. Returning the same view updates it in place, which keeps typed
// text, focus and scroll position across reloads; returning another view replaces it.
template<typename T> class Live : public LiveBase
{
public:
    using Loader = std::function<QCoro::Task<T>()>;
    using Builder = std::function<QWidget *(QWidget *current, const T &value)>;

    Live(LocalDb &db, Loader load, Builder builder, QVariantList deps = {}, QWidget *parent = nullptr)
        : LiveBase(db, std::move(deps), parent)
        , m_load(std::move(load))
        , m_builder(std::move(builder))
    {
        run();
    }

    // The loader of the latest build; it does not start a load by itself.
    void setLoader(Loader load) { m_load = std::move(load); }
    // A new builder redraws the current value with it.
    void setBuilder(Builder builder)
    {
        m_builder = std::move(builder);
        if (m_value)
            showContent(m_builder(content(), *m_value));
    }
    const std::optional<T> &value() const { return m_value; }

protected:
    void startLoad() override { run(); }

private:
    QCoro::Task<void> run()
    {
        const int generation = nextGeneration();
        QPointer<LiveBase> self(this);
        const Loader load = m_load;
        std::optional<T> value;
        QString failure;
        try {
            value = co_await load();
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        } catch (...) {
            failure = QStringLiteral("Unknown error");
        }
        if (!self)
            co_return; // the view went away; the value goes nowhere
        if (!value) {
            Q_EMIT failed(failure);
            co_return;
        }
        if (generation != this->generation())
            co_return; // a newer load has started
        m_value = std::move(value);
        showContent(m_builder(content(), *m_value));
        Q_EMIT loaded();
    }

    Loader m_load;
    Builder m_builder;
    std::optional<T> m_value;
};
