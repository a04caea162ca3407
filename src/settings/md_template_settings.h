// The margin-call set-up of one leverage template (kinds 0 and 1): per status whether a notice is
// sent and with which e-mail and SMS templates, the same for the short-position notice, and the
// template's sending options.
#pragma once

#include <memory>
#include <string>

#include "records/send_options.h"
#include "records/settings_records.h"

// Declaring the copy operations and the destructor suppresses the implicit moves, so even
// std::move makes a copy and leaves the source with its options.
struct MD_TEMPLATE_SETTINGS {
    MD_TEMPLATE_SETTINGS();
    MD_TEMPLATE_SETTINGS(const MD_TEMPLATE_SETTINGS& other);
    MD_TEMPLATE_SETTINGS& operator=(const MD_TEMPLATE_SETTINGS& other);
    ~MD_TEMPLATE_SETTINGS();

    // By status 0 restriction, 1 demand, 2 close; another status reads false or empty and sets nothing.
    bool GetSendStatus(int status) const;
    void SetSendStatus(int status, bool send);
    const std::string& GetTemplateFile(int status) const;
    void SetTemplateFile(int status, const std::string& file);
    const std::string& GetTemplateText(int status) const;
    void SetTemplateText(int status, const std::string& text);
    bool GetUseSmsTemplate(int status) const;
    void SetUseSmsTemplate(int status, bool use);
    const std::string& GetSmsTemplateFile(int status) const;
    void SetSmsTemplateFile(int status, const std::string& file);
    const std::string& GetSmsTemplateText(int status) const;
    void SetSmsTemplateText(int status, const std::string& text);

    bool GetSendShortMCall() const { return sendShortMCall; }
    void SetSendShortMCall(bool send) { sendShortMCall = send; }
    const std::string& GetShortMCallTemplateFile() const { return shortMCallTemplateFile; }
    // Stores the name and reads nothing: shortMCallText keeps the former text until
    // SetShortMCallText is called.
    void SetShortMCallTemplateFile(const std::string& file) { shortMCallTemplateFile = file; }
    const std::string& GetShortMCallText() const { return shortMCallText; }
    void SetShortMCallText(const std::string& text) { shortMCallText = text; }
    bool GetShortMCallUseSmsTemplate() const { return shortMCallUseSmsTemplate; }
    // Switching this off keeps the SMS file name and text, so they are still there when it is
    // switched on again.
    void SetShortMCallUseSmsTemplate(bool use) { shortMCallUseSmsTemplate = use; }
    const std::string& GetShortMCallSmsTemplateFile() const { return shortMCallSmsTemplateFile; }
    void SetShortMCallSmsTemplateFile(const std::string& file) { shortMCallSmsTemplateFile = file; }
    const std::string& GetShortMCallSmsText() const { return shortMCallSmsText; }
    void SetShortMCallSmsText(const std::string& text) { shortMCallSmsText = text; }

    // The record keeps ownership: the pointer ends with the record and must be fetched again after
    // an assignment to it. Although the method is const, the options it returns can be edited.
    MCALL_SEND_OPTIONS* GetSendDescriptors() const { return sendOptions.get(); }

    // Indexed by status 0 to 2. Direct access skips the range check that the methods make.
    STATUS_SEND_PARAMS statuses[3];
    bool sendShortMCall = false;
    std::string shortMCallTemplateFile;
    std::string shortMCallText;
    bool shortMCallUseSmsTemplate = false;
    std::string shortMCallSmsTemplateFile;
    std::string shortMCallSmsText;
    // Set by both constructors and dereferenced by copying without a test, so code that resets it
    // must put another object in its place.
    std::unique_ptr<MCALL_SEND_OPTIONS> sendOptions;
};
