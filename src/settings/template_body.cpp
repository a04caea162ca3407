#include "settings/template_body.h"

#include <cstdint>
#include <cstdio>
#include <new>
#include <cstring>
#include <vector>

#include "framework/host/module_identity.h"
#include "framework/host/front_client.h"
#include "framework/host/resources.h"
#include "framework/support/text_utils.h"
#include "resources/resource.h"

namespace {

constexpr size_t kNoticeSize = 257;

// The error text is taken before the file is closed, which may change the thread's last error.
void ShowReadError(const std::string& format, const std::string& fileName, const std::string& errorText) {
    char notice[kNoticeSize] = {};
    snprintf(notice, sizeof notice, format.c_str(), fileName.c_str(), errorText.c_str());
    CFrontClient::ShowMessage(notice, 3, 1, kModuleCaption, "Margin Call", false);
}

}  // namespace

std::string ReadTemplateBody(const std::string& fileName, bool quiet) {
    if (fileName.empty()) return {};

    FILE* file = fopen(fileName.c_str(), "rt");
    if (!file) {
        if (!quiet) ShowReadError(LoadResString(IDS_FILE_OPEN_ERROR), fileName, LastErrorText(true));
        return {};
    }
    if (fseek(file, 0, SEEK_END) != 0) {
        const std::string error = LastErrorText(true);
        fclose(file);
        if (!quiet) ShowReadError("error call fseek(pFile, 0, SEEK_END) for\n\"%s\"\n(\"%s\")", fileName, error);
        return {};
    }
    const long size = ftell(file);
    if (size <= 0) {
        fclose(file);
        return {};
    }
    if (fseek(file, 0, SEEK_SET) != 0) {
        const std::string error = LastErrorText(true);
        fclose(file);
        if (!quiet) ShowReadError("error call fseek(pFile, 0, SEEK_SET) for\n\"%s\"\n(\"%s\")", fileName, error);
        return {};
    }

    // The host's memory serves the read; without a host (or when it refuses) a buffer of our own does.
    const uint32_t bufferSize = static_cast<uint32_t>(size) + 1;
    char* buffer = static_cast<char*>(CFrontClient::Alloc(bufferSize));
    std::vector<char> ownBuffer;
    if (!buffer) {
        try {
            ownBuffer.resize(bufferSize);
        } catch (const std::bad_alloc&) {
            fclose(file);
            return {};
        }
        buffer = ownBuffer.data();
    }
    memset(buffer, 0, bufferSize);
    // In text mode line ends arrive as line feeds, so fewer bytes than the size may come.
    const size_t read = fread(buffer, 1, static_cast<size_t>(size), file);
    fclose(file);

    std::string text;
    if (read > 0) {
        for (size_t i = 0; i < read; ++i) {
            if (buffer[i] == '\r') buffer[i] = ' ';
        }
        text.assign(buffer, strnlen(buffer, read));
    }
    if (ownBuffer.empty()) CFrontClient::Free(buffer);
    return text;
}
