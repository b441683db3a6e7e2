// The capture list that host records wait in, and the record forms.
#include <gtest/gtest.h>

#include "commands/host_files.h"

namespace commands {
namespace {

TEST(HostFiles, TheCaptureListIsCappedWhileNoOutputFileIsOpen) {
    ResetHostFiles();
    for (size_t i = 0; i < 3 * CaptureListCap; ++i) CaptureByte('x');
    EXPECT_LE(HostFiles.CaptureBlocks.size() * CaptureBufferSize, CaptureListCap);
    EXPECT_LT(HostFiles.CaptureBuffer.size(), CaptureBufferSize);
    PurgeLineQueue();
    EXPECT_FALSE(CapturedDataWaiting());
    ResetHostFiles();
}

TEST(HostFiles, RecordForms) {
    const struct {
        std::string got;
        std::string want;
    } cases[] = {
        {FormLongRecord("abcdefghijkl", true), "12Yabcdefghijkl"},
        {FormLongRecord("", true), " 0Y"},
        {FormLongRecord(std::string(100, 'x'), false), "77N" + std::string(77, 'x')},
        // The bytes of AB sum to 131; 256 - 131 = 125 = 0x7D.
        {FormCrcRecord("AB", 7), "AB GM"},
        {FormCrcRecord("AB", 0), "AB\x17GM"},
        {FormCrcRecord("", 0), "\x17@@"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

}  // namespace
}  // namespace commands
