#pragma once

// The main of a benchmark whose cases share one data set that takes a while to build: the
// application object first, then the data, the benchmarks, and the data gone before the
// application object.
#include "clinic/synced_tables.h"
#include "theme.h"

#include <benchmark/benchmark.h>
#include <memory>

#include <QApplication>
#include <QCoreApplication>
#include <QStandardPaths>

// Whether the benchmarks draw widgets: they then run on a QApplication with the program's
// frame (fonts, locale, theme), offscreen unless QT_QPA_PLATFORM names a platform.
enum class BenchApp { core, widgets };

template<typename Data> int runBenchmarks(int argc, char **argv, Data *&shared, BenchApp kind)
{
    std::unique_ptr<QCoreApplication> app;
    if (kind == BenchApp::widgets) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        auto gui = std::make_unique<QApplication>(argc, argv);
        installDeskFrame(*gui);
        app = std::move(gui);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QStandardPaths::setTestModeEnabled(true);
    installClinicTables();
    benchmark::Initialize(&argc, argv);
    {
        const auto data = std::make_unique<Data>();
        shared = data.get();
        benchmark::RunSpecifiedBenchmarks();
        shared = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
