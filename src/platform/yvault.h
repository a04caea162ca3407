// The host maker's library of protected setting values, YVault.dll. The module loads it at run time
// from the folder of the host's executable and finds its entry points by name; it never links it.
#pragma once

#ifndef YVAULT_API
#define YVAULT_API __declspec(dllimport)
#endif

constexpr char kYVaultLibraryName[] = "YVault.dll";
constexpr char kYVaultLastErrorName[] = "fn_1";
constexpr char kYVaultReservedName[] = "fn_2";
constexpr char kYVaultConvertName[] = "fn_3";

// Results of "fn_3".
enum YVaultResult : int {
    kYVaultStoredIsValue = 1,  // the stored text is the value itself; the output is not used
    kYVaultPlainValue = 2,     // the output is the plain value
    kYVaultStoreForm = 3,      // the output is the form to store; the input was "$" and a plain value
};

extern "C" {
// The library's last error: its code and text (cut to the size); non-zero when it has one.
YVAULT_API int fn_1(int* code, char* text, int size);
// Required of the library, never called.
YVAULT_API int fn_2();
// Converts a value between its plain and protected forms. The output size holds the buffer's size
// on entry and the output's length on return.
YVAULT_API int fn_3(const char* section, const char* key, const char* input, int inputLength, char* output,
                    int* outputSize);
}

using YVaultLastErrorFn = decltype(&fn_1);
using YVaultReservedFn = decltype(&fn_2);
using YVaultConvertFn = decltype(&fn_3);
