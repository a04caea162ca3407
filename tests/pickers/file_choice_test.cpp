// The file choice: the string table's filter handed to the terminal as pairs, the title, the mode,
// and a cancelled choice that keeps the path.
#include <gtest/gtest.h>

#include <string>

#include "framework/host/resources.h"
#include "host_test.h"
#include "pickers/file_choice.h"
#include "resources/resource.h"

namespace {

class FileChoice : public HostTest {};

TEST_F(FileChoice, ChosenCancelledAndSaved) {
    struct Case {
        const char* chosen;  // empty: the user cancels
        bool save;
        bool result;
        const char* path;
    };
    const Case cases[] = {
        {"C:\\notices\\body.txt", false, true, "C:\\notices\\body.txt"},
        {"", false, false, "C:\\old.txt"},
        {"C:\\out\\list.txt", true, true, "C:\\out\\list.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        sim.ClearCalls();
        sim.Script().chosenFile = c.chosen;
        std::string path = "C:\\old.txt";
        EXPECT_EQ(ChooseFileDialog(nullptr, IDS_FILTER_TEXT_FILES, IDS_CHOOSE_EXPORT_FILE, path, c.save), c.result);
        EXPECT_EQ(path, c.path);
        ASSERT_EQ(sim.CountCalls(host_entry::SelectFile), 1);
        // Title, the filter's two pairs, an empty start path, the value 1 and the mode.
        const std::string filter = LoadResString(IDS_FILTER_TEXT_FILES);
        EXPECT_EQ(sim.CallsTo(host_entry::SelectFile)[0].args,
                  LoadResString(IDS_CHOOSE_EXPORT_FILE) + "|" + filter + "||1|" + (c.save ? "1" : "0"));
    }
}

}  // namespace
