/*
 * Expects a run where embedding is unavailable: there a widget's native id is 0, Embed fails with
 * "not available", and nothing counts as embedded.
 */
#include "platform/EmbeddedWindow.h"

#include <gtest/gtest.h>

#include <QWidget>

TEST(EmbeddedWindowOffscreen, OutsideX11EmbeddingIsNotAvailable) {
    EXPECT_FALSE(platform::EmbeddingAvailable());
    QWidget host;
    EXPECT_EQ(platform::NativeWindowId(&host), 0u);
    platform::CEmbeddedWindow embedded;
    EXPECT_FALSE(embedded.Embed(&host, 1234, QRect(0, 0, 10, 10)));
    EXPECT_EQ(embedded.ErrorText(), "not available");
    EXPECT_FALSE(embedded.IsEmbedded());
}
