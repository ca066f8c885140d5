/*
 * Turns the game page's form text into name/value pairs, picks where the loader library comes
 * from, and collects the parameters the game receives. ParseFormFields produces the pairs.
 * ChooseLoader reads the library fields and passes every "param" field to AddGameParameter.
 * CheckParameterTimeout keeps the clock for the wait on these fields.
 */
#include "launcher/GameParameters.h"

#include "Common/StringFormatter.h"

namespace Volux {

namespace {

// A whole decimal number of megabytes; 0 for anything else (the application's size is used).
int Megabytes(const WString* text) {
    // At most six digits are allowed, so the largest value, 999999, cannot overflow an int. A
    // sign, space or any other character gives 0.
    if (text == nullptr || text->IsEmpty() || text->Length() > 6)
        return 0;
    int value = 0;
    for (int i = 0; i < text->Length(); i++) {
        const char16_t c = text->Text()[i];
        if (c < u'0' || c > u'9')
            return 0;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

const WString* FindNamedValue(const Array<NamedText>& pairs, const char16_t* name) {
    for (_dword i = 0; i < pairs.Count(); i++) {
        if (pairs[i].name == name)
            return &pairs[i].value;
    }
    return nullptr;
}

void AddGameParameter(GameInputs& inputs, const WString& fieldName, const WString& value) {
    NamedText parameter;
    // The split is at the first "=": "a=b=c" gives the name "a" and the value "b=c".
    const int equals = value.FindChar(u'=');
    if (equals >= 0) {
        parameter.name = value.Substring(0, equals);
        parameter.value = value.Substring(equals + 1);
    } else if (fieldName.IsEmpty()) {
        parameter.name = value;
    } else {
        parameter.name = fieldName;
        parameter.value = value;
    }
    if (parameter.name == u"tickurl")
        inputs.reportAddress = parameter.value;
    // Each cdnip replaces the mirror list rather than adding to it. "a|b|" gives "a", "b" and an
    // empty last mirror, because the loop appends whatever remains after the last bar.
    if (parameter.name == u"cdnip") {
        inputs.mirrors.Clear();
        WString rest = parameter.value;
        for (;;) {
            const int bar = rest.FindChar(u'|');
            inputs.mirrors.Append(bar < 0 ? rest : rest.Substring(0, bar));
            if (bar < 0)
                break;
            rest = rest.Substring(bar + 1);
        }
    }
    // The tickurl and cdnip pairs are also kept among the parameters passed on.
    inputs.parameters.Append(std::move(parameter));
}

Array<NamedText> ParseFormFields(const WString& text) {
    Array<NamedText> fields;
    const char16_t* at = text.Text();
    // Pairs alternate a name line and a value line. Text that ends part-way through a pair stops
    // the read, so a final name without a newline-ended value is dropped.
    while (*at != 0 && fields.Count() < _MAX_FORM_PAIRS) {
        const int nameEnd = Text::FindChar(at, u'\n');
        if (nameEnd < 0)
            break;
        const char16_t* valueStart = at + nameEnd + 1;
        const int valueEnd = Text::FindChar(valueStart, u'\n');
        if (valueEnd < 0)
            break;
        NamedText field;
        field.name = WString(at, nameEnd);
        field.value = WString(valueStart, valueEnd);
        fields.Append(std::move(field));
        at = valueStart + valueEnd + 1;
    }
    return fields;
}

bool ChooseLoader(const Array<NamedText>& fields, const WString& loaderFile, bool loaderFileExists, int appSize,
                  LoaderChoice& choice) {
    // Fewer than two pairs cannot hold both libmd5 and liburl.
    if (fields.Count() < 2)
        return false;
    const WString* digest = FindNamedValue(fields, u"libmd5");
    const WString* address = FindNamedValue(fields, u"liburl");
    if (digest == nullptr || address == nullptr || digest->IsEmpty() || address->IsEmpty())
        return false;
    choice = LoaderChoice();
    // An existing loader file takes precedence over the page's address, and in that case the
    // digest stays empty.
    choice.local = loaderFileExists;
    if (choice.local) {
        choice.address = Format(u"local:\\%ls", loaderFile.Text());
    } else {
        choice.address = *address;
        choice.digest = *digest;
    }
    const int size = Megabytes(FindNamedValue(fields, u"size"));
    // For example, a size field of "250" gives 250, while "25.0" or a missing field falls back to
    // appSize.
    choice.neededMegabytes = size != 0 ? size : appSize;
    for (_dword i = 0; i < fields.Count(); i++) {
        // Only fields whose names begin with "param" reach the game; libmd5, liburl and size are
        // not passed on.
        if (Text::StartsWith(fields[i].name, u"param", true))
            AddGameParameter(choice.inputs, fields[i].name, fields[i].value);
    }
    return true;
}

ParameterTimeout CheckParameterTimeout(_dword& timerStart, _dword now, int timeout, bool framePage) {
    // 0 marks a timer not started, so a start at tick 0 is taken as tick 1.
    if (timerStart == 0) {
        timerStart = now != 0 ? now : 1;
        return _TIMEOUT_NOT_YET;
    }
    // Unsigned subtraction keeps the elapsed time correct when the tick counter wraps, and a
    // negative timeout never expires. With timerStart 1000 and timeout 5000, now 6000 still waits
    // and now 6001 times out.
    if (timeout >= 0 && now - timerStart <= _dword(timeout))
        return _TIMEOUT_NOT_YET;
    // Resetting to 0 lets the next call restart the clock after a reload.
    timerStart = 0;
    return framePage ? _TIMEOUT_GIVE_UP : _TIMEOUT_RELOAD;
}

} // namespace Volux
