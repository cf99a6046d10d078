// The debug log is silent unless turned on, and then says what a boundary dropped.
#include "platform/debug_log.h"

#include "imaging/imgkit.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// A Qt message handler is a plain function and cannot capture the test's list, so it reaches it
// through this pointer; while null, messages are dropped.
QStringList* captured = nullptr;

void Capture(QtMsgType, const QMessageLogContext& context, const QString& text)
{
    if (captured && QByteArray(context.category) == "mirabo") captured->append(text);
}

}  // namespace

TEST(DebugLog, OffByDefaultAndNamesARefusedFileWhenOn)
{
    // Checked before the filter rules are touched, so this is the default state.
    EXPECT_FALSE(lcMirabo().isDebugEnabled());
    EXPECT_TRUE(lcMirabo().isWarningEnabled());

    QStringList lines;
    captured = &lines;
    const QtMessageHandler previous = qInstallMessageHandler(Capture);
    EXPECT_EQ(ImgKitFileLoad(QStringLiteral("/no such folder/a.bmp"), QString(), QString()), 0u);
    EXPECT_TRUE(lines.isEmpty());
    QLoggingCategory::setFilterRules(QStringLiteral("mirabo.debug=true"));
    EXPECT_EQ(ImgKitFileLoad(QStringLiteral("/no such folder/a.bmp"), QString(), QString()), 0u);
    QLoggingCategory::setFilterRules(QString());
    // The handler and the pointer are reset before the ASSERT, which may leave the test early
    // while `lines` goes out of scope.
    qInstallMessageHandler(previous);
    captured = nullptr;
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains("/no such folder/a.bmp"));
}
