// Loading an options chunk written with given option bits.
#include "Harness/OptionsChunk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Files/Option/Options.h"
#include "Harness/DataFileWriter.h"

void OptionsChunk_Load(uint64_t bits)
{
    DataFileWriter writer;
    writer.AddOptions(bits, 0, {});
    const std::vector<uint8_t> image = writer.Finish();
    // FORM and its length, then chunks of a tag, a length and the payload.
    for (size_t at = 8; at + 8 <= image.size();) {
        uint32_t length = 0;
        std::memcpy(&length, &image[at + 4], sizeof length);
        if (std::memcmp(&image[at], "OPTN", 4) == 0) {
            ASSERT_TRUE(Option_Load(&image[at + 8], length, image.data()));
            return;
        }
        at += 8 + length;
    }
    FAIL() << "no options chunk";
}
