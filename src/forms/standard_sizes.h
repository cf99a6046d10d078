// The standard print sizes of the size and zoom dialog's list: the covers and spines of
// tapes, cassettes and disks, paper sizes, business cards and stamps. Each item comes
// twice, first lying (landscape) and then standing (portrait) with the two sizes swapped.
#pragma once

#include <array>
#include <cstddef>

namespace ui {

struct StandardSize {
    const char* text;        // the list entry, UTF-8
    const char* verticalCm;  // the text the vertical size edit receives, two decimals
    const char* horizontalCm;
};

inline constexpr std::size_t kStandardSizeCount = 38;
extern const std::array<StandardSize, kStandardSizeCount> StandardSizeTable;

// The entry at a list index, or nullptr when the index names no entry (as while the user
// types free text into the list's edit field).
const StandardSize* FindStandardSize(int index);

}  // namespace ui
