// printf formatting for the kit's own texts: always in the "C" locale, into a stack buffer that
// moves to the heap only when the text does not fit.
#ifndef ZAVOKIT_SRC_ZK_FORMAT_H
#define ZAVOKIT_SRC_ZK_FORMAT_H

#include <clocale>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <memory>

namespace zk {

// The host (Qt) may change LC_NUMERIC; number texts must still use ".".
inline locale_t cLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

class ScopedCLocale {
  public:
    ScopedCLocale() : previous_(cLocale() ? uselocale(cLocale()) : static_cast<locale_t>(nullptr)) {}
    ~ScopedCLocale() {
        if (previous_) uselocale(previous_);
    }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

  private:
    locale_t previous_;
};

class FormattedText {
  public:
    // Texts longer than this are refused rather than allocated.
    static constexpr size_t kMaxLength = size_t{8} << 20;

    FormattedText() = default;
    FormattedText(const FormattedText&) = delete;
    FormattedText& operator=(const FormattedText&) = delete;

    // False when format is null, the arguments do not format, or the text is too long.
    bool format(const char* fmt, va_list args) {
        length_ = 0;
        data_ = stack_;
        stack_[0] = '\0';
        if (!fmt) return false;
        va_list copy;
        // "%s" with a text: a plain copy (the common form of callers that compose texts themselves).
        if (fmt[0] == '%' && fmt[1] == 's' && fmt[2] == '\0') {
            va_copy(copy, args);
            const char* text = va_arg(copy, const char*);
            va_end(copy);
            if (text) {
                const size_t n = std::strlen(text);
                if (n > kMaxLength) return false;
                if (n >= sizeof stack_) {
                    heap_.reset(new (std::nothrow) char[n + 1]);
                    if (!heap_) return false;
                    data_ = heap_.get();
                }
                std::memcpy(data_, text, n + 1);
                length_ = n;
                return true;
            }
        }
        ScopedCLocale c;
        va_copy(copy, args);
        int n = std::vsnprintf(stack_, sizeof stack_, fmt, copy);
        va_end(copy);
        if (n < 0) return false;
        if (static_cast<size_t>(n) >= sizeof stack_) {
            if (static_cast<size_t>(n) > kMaxLength) return false;
            heap_.reset(new (std::nothrow) char[static_cast<size_t>(n) + 1]);
            if (!heap_) return false;
            va_copy(copy, args);
            n = std::vsnprintf(heap_.get(), static_cast<size_t>(n) + 1, fmt, copy);
            va_end(copy);
            if (n < 0) return false;
            data_ = heap_.get();
        }
        length_ = static_cast<size_t>(n);
        return true;
    }

    char* data() { return data_; }
    const char* data() const { return data_; }
    size_t length() const { return length_; }

  private:
    char stack_[512];
    std::unique_ptr<char[]> heap_;
    char* data_ = stack_;
    size_t length_ = 0;
};

} // namespace zk

#endif
