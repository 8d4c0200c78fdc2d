# Precompiled headers: most of a translation unit's compile time goes into parsing the same Qt
# and standard headers again. Each group of targets compiles those headers once and shares
# them. Only system headers go in, never the project's own, so the layers keep their walls.
option(HALVORA_PCH "Precompile the Qt and standard headers shared by most files" ON)

set(HALVORA_PCH_CORE
  <algorithm> <functional> <memory> <optional> <utility> <vector>
  <QByteArray> <QDate> <QDateTime> <QDir> <QFile> <QHash> <QJsonArray> <QJsonDocument>
  <QJsonObject> <QList> <QObject> <QPointer> <QSet> <QString> <QStringList> <QTimer>
  <QVariant> <QVariantMap>)

# The desk's core: no Qt Widgets or Gui headers.
set(HALVORA_PCH_DESK_CORE ${HALVORA_PCH_CORE} <QCoroTask>)

set(HALVORA_PCH_WIDGETS
  ${HALVORA_PCH_CORE}
  <QCoroTask> <QApplication> <QColor> <QHBoxLayout> <QImage> <QLabel> <QLineEdit>
  <QMouseEvent> <QPainter> <QPushButton> <QScrollArea> <QToolButton> <QVBoxLayout> <QWidget>)

set(HALVORA_PCH_TESTS ${HALVORA_PCH_WIDGETS} <gtest/gtest.h> <QSignalSpy> <QTemporaryDir> <QTest>)

# Batches: the files of a target compile together, eight at a time. They share most of their
# templates, and a batch builds in a third of the time its files take one by one. Names a file
# keeps to itself (anonymous namespaces, static functions) must not clash with its neighbours'.
option(HALVORA_UNITY "Compile each target's files in batches" ON)
function(halvora_batches target)
  if(HALVORA_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # A batch is one file to the compiler, which then sees a file's own types in another's
    # coroutine frames and warns of that.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# halvora_precompile(TARGET HEADER-LIST-VARIABLE): TARGET compiles the headers once.
function(halvora_precompile target headers)
  if(HALVORA_PCH)
    target_precompile_headers(${target} PRIVATE ${${headers}})
  endif()
endfunction()

# halvora_share_precompiled(TARGET FROM): TARGET uses FROM's precompiled headers; both must be
# compiled with the same options.
function(halvora_share_precompiled target from)
  if(HALVORA_PCH)
    target_precompile_headers(${target} REUSE_FROM ${from})
  endif()
endfunction()

# halvora_quick_load(TARGET): a shared library or program that the dynamic loader readies
# with less work at every start: calls and vtable entries into its own functions bind inside
# it without a symbol lookup (executables that use it are position independent, as Qt
# requires, so a function keeps one address), libraries it does not use are not recorded as
# needed, and the linker optimises the symbol hash tables.
function(halvora_quick_load target)
  get_target_property(type ${target} TYPE)
  target_link_options(${target} PRIVATE -Wl,-O1 -Wl,--as-needed)
  if(type STREQUAL "SHARED_LIBRARY")
    target_link_options(${target} PRIVATE -Wl,-Bsymbolic-functions)
  endif()
endfunction()
