// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/speech_service.h"

#include <windows.h>
#include <sapi.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace mivo {
namespace {

// Owns one reference of a COM interface.
template <class T>
class Com {
public:
    Com() = default;
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    Com(Com&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    ~Com() { Reset(); }
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    T** put() {
        Reset();
        return &p_;
    }
    void Reset() {
        if (p_) p_->Release();
        p_ = nullptr;
    }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// Frees a string that SAPI allocated with CoTaskMemAlloc.
struct TaskString {
    wchar_t* text = nullptr;
    TaskString() = default;
    TaskString(const TaskString&) = delete;
    TaskString& operator=(const TaskString&) = delete;
    ~TaskString() { Free(); }
    void Free() {
        CoTaskMemFree(text);
        text = nullptr;
    }
};

std::string Utf8(const wchar_t* text) {
    if (!text || !*text) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.resize(size_t(n - 1));
    return out;
}

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

void Check(HRESULT hr, const char* what) {
    if (SUCCEEDED(hr)) return;
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    throw SpeechError(std::string("SAPI: ") + what + " failed (" + code + ")");
}

// The voices Windows 10 and 11 install (Huihui, Yaoyao, Kangkang and the voices added in
// Settings) are registered for the speech platform of their own; SAPI speaks them too.
constexpr const wchar_t* kOneCoreVoices = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Speech_OneCore\\Voices";

void OpenCategory(const wchar_t* id, Com<ISpObjectTokenCategory>& category) {
    Check(CoCreateInstance(CLSID_SpObjectTokenCategory, nullptr, CLSCTX_ALL,
                           IID_ISpObjectTokenCategory, reinterpret_cast<void**>(category.put())),
          "opening the voice category");
    Check(category->SetId(id, FALSE), "opening the voice category");
}

void AppendTokens(ISpObjectTokenCategory* category, std::vector<Com<ISpObjectToken>>& result) {
    Com<IEnumSpObjectTokens> tokens;
    Check(category->EnumTokens(nullptr, nullptr, tokens.put()), "listing the voices");
    ULONG count = 0;
    Check(tokens->GetCount(&count), "counting the voices");
    const std::size_t first = result.size();
    result.resize(first + count);
    for (ULONG i = 0; i < count; ++i)
        Check(tokens->Item(i, result[first + i].put()), "reading a voice");
}

// The installed voices: those of the system's voice category in its order, then the
// OneCore ones, where the system has them.
std::vector<Com<ISpObjectToken>> VoiceTokens() {
    std::vector<Com<ISpObjectToken>> result;
    Com<ISpObjectTokenCategory> category;
    OpenCategory(SPCAT_VOICES, category);
    AppendTokens(category.get(), result);
    Com<ISpObjectTokenCategory> oneCore;
    try {
        OpenCategory(kOneCoreVoices, oneCore);
    } catch (const SpeechError&) {
        return result;  // none (Windows before 10, Wine)
    }
    AppendTokens(oneCore.get(), result);
    return result;
}

// The voice's display text in the user's language, else its default one, as the system's
// own voice settings show it.
std::string Description(ISpObjectToken* token) {
    wchar_t language[8];
    std::swprintf(language, 8, L"%x", unsigned(GetUserDefaultUILanguage()));
    TaskString text;
    if (FAILED(token->GetStringValue(language, &text.text)) || !text.text) {
        text.Free();
        Check(token->GetStringValue(nullptr, &text.text), "reading a voice's description");
    }
    return Utf8(text.text);
}

std::string Language(ISpObjectToken* token) {
    Com<ISpDataKey> attributes;
    if (FAILED(token->OpenKey(L"Attributes", attributes.put()))) return {};
    TaskString text;
    if (FAILED(attributes->GetStringValue(L"Language", &text.text))) return {};
    return Utf8(text.text);
}

std::string Id(ISpObjectToken* token) {
    TaskString id;
    Check(token->GetId(&id.text), "reading a voice's identifier");
    return Utf8(id.text);
}

class SapiConnection : public SpeechConnection {
public:
    SapiConnection() {
        Check(CoCreateInstance(CLSID_SpVoice, nullptr, CLSCTX_ALL, IID_ISpVoice,
                               reinterpret_cast<void**>(voice_.put())),
              "creating the voice object");
    }

    // A voice registered in both categories under one description is listed once.
    std::vector<VoiceToken> ListVoices() override {
        std::vector<VoiceToken> voices;
        for (const auto& token : VoiceTokens()) {
            ISpObjectToken* t = token.get();
            VoiceToken voice{"sapi", Id(t), Language(t), Description(t)};
            bool listed = false;
            for (const VoiceToken& v : voices) listed = listed || v.description == voice.description;
            if (!listed) voices.push_back(std::move(voice));
        }
        return voices;
    }

    // The voice chosen in the system's speech settings.
    std::optional<std::string> DefaultVoiceName() override {
        Com<ISpObjectTokenCategory> category;
        OpenCategory(SPCAT_VOICES, category);
        TaskString id;
        if (FAILED(category->GetDefaultTokenId(&id.text)) || !id.text) return std::nullopt;
        return Utf8(id.text);
    }

    void SetVoice(const VoiceToken& voice) override {
        for (const auto& token : VoiceTokens())
            if (Id(token.get()) == voice.name) {
                Check(voice_->SetVoice(token.get()), "choosing the voice");
                return;
            }
        throw SpeechError("SAPI: the voice " + voice.description + " is no longer installed");
    }

    // Queued and returns at once; what this voice still says is dropped. A name is text,
    // never SAPI's XML markup.
    void Speak(const std::string& utf8) override {
        const std::wstring text = Wide(utf8);
        Check(voice_->Speak(text.c_str(), SPF_ASYNC | SPF_PURGEBEFORESPEAK | SPF_IS_NOT_XML,
                            nullptr),
              "speaking");
    }

private:
    Com<ISpVoice> voice_;
};

class SapiEngine : public SpeechEngine {
public:
    SapiEngine() : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~SapiEngine() override {
        if (initialised_) CoUninitialize();
    }
    std::unique_ptr<SpeechConnection> Connect() override {
        return std::make_unique<SapiConnection>();
    }
    bool ReplacesAMissingVoice() const override { return true; }

private:
    // The toolkit has usually initialised the thread already; each success is balanced.
    bool initialised_;
};

}  // namespace

// SAPI 5: one SpVoice per connection, the voices of the system's voice token category and
// those of the OneCore category (Windows 10 and 11); a stored voice that is missing is
// replaced by the best Chinese voice there is.
// Create it on the GUI thread, which it initialises for COM; every call comes from there.
std::unique_ptr<SpeechEngine> CreateSpeechEngine() { return std::make_unique<SapiEngine>(); }

}  // namespace mivo
