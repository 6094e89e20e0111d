// The dump's screen: the progress texts drawn over the setup screen, the
// target-full prompt, the completion message and the clear on Esc.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/console/console.h"
#include "platform/console/sector_number.h"

namespace torvek {

// "TRANSLATE IS:   ON" where `translate`, else OFF.
void draw_progress_screen(Screen& s, std::string_view read_drive, bool translate, SectorBound last_sector);

// Row 6, left blank by a plain read: which of the document options are on.
void show_read_options(Screen& s, bool text_only, bool split);

void show_output_path(Screen& s, std::string_view path);
// The host directory of the output files, under their path.
void show_target_directory(Screen& s, std::string_view host_path);
// Row 9, under the read drive: the rescue map it is read through.
void show_read_map(Screen& s, std::string_view map_use);
// Row 20: the bar while reading, the summary at the end.
void show_progress(Screen& s, std::string_view line);
void show_summary(Screen& s, std::string_view line);
void show_current_sector(Screen& s, std::uint64_t sector);

// Asks for a new target disk and waits for any key; the prompt is cleared
// again before it returns.
void prompt_for_new_target_disk(Console& console);

// Beeps, shows "DISK READ IS COMPLETED!" and waits for any key.
void show_completion(Console& console);

// Esc: the working area goes blank, the frames stay.
void clear_after_cancel(Screen& s);

}  // namespace torvek
