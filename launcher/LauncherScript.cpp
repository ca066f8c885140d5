/*
 * Registers the script classes the launcher exposes: the _launcher class, with its fields and
 * functions over the one LauncherState, and the button class whose onClick a frame calls. Field
 * getters and setters look up LauncherState::Instance() and, for the title and border fields, its
 * main window on every access, so they read empty or zero and drop writes while either is missing.
 * RegisterLauncherClasses returns false without a state, and CreateLauncherObject makes the global
 * _launcher by the class name it registers. The file also holds the argument readers the script
 * functions share (a text length limit and a slot range) and the replaceable confirmation prompt.
 */
#include "launcher/LauncherScript.h"

#include "Common/EngineContext.h"
#include "Common/Log.h"
#include "Common/Variable.h"
#include "Script/ScriptRegistration.h"
#include "launcher/ScriptFunctions.h"
#include "Platform/WideText_win32.h"

namespace Volux {

namespace {

// The confirmation hook set by SetConfirmFunction; while it is null, Confirm falls back to a
// yes/no message box.
ConfirmFunction sConfirm = nullptr;

// Looked up on each call rather than kept, so every accessor below tests for a missing state
// itself.
LauncherState* State() { return LauncherState::Instance(); }

int ReturnEmpty(IScriptManager& scripts) { return scripts.ReturnString(u""); }

// Fields that do more than keep a value.

int GetExeName(IScriptManager& scripts, ScriptObject*, const ScriptField&) {
    // Like cmd and link, exeName is registered with a null setter, and it reads an empty string
    // when there is no launcher state.
    LauncherState* state = State();
    return state != nullptr ? scripts.ReturnString(state->exeName.Text()) : ReturnEmpty(scripts);
}
int GetCmd(IScriptManager& scripts, ScriptObject*, const ScriptField&) {
    LauncherState* state = State();
    return state != nullptr ? scripts.ReturnString(state->cmd.Text()) : ReturnEmpty(scripts);
}
int GetLink(IScriptManager& scripts, ScriptObject*, const ScriptField&) {
    LauncherState* state = State();
    return state != nullptr ? scripts.ReturnString(state->protocolLink.Text()) : ReturnEmpty(scripts);
}
int GetScreenWidth(IScriptManager& scripts, ScriptObject*, const ScriptField&) {
    // Primary screen size in pixels, read fresh on each access rather than stored.
    return scripts.ReturnInt32(GetSystemMetrics(SM_CXSCREEN));
}
int GetScreenHeight(IScriptManager& scripts, ScriptObject*, const ScriptField&) {
    return scripts.ReturnInt32(GetSystemMetrics(SM_CYSCREEN));
}
int GetTick(IScriptManager& scripts, ScriptObject*, const ScriptField&) {
    // GetTickCount counts milliseconds since start-up and wraps after about 49.7 days; the script
    // sees that raw count, wrap included.
    return scripts.ReturnDouble(double(GetTickCount()));
}

// appName fills fileName and resName while they are empty; fileName fills resName.
void SetAppName(IScriptManager& scripts, ScriptObject*, const ScriptField& field) {
    // Shared by appName and fileName, with field.context telling them apart. Setting appName to
    // "game" while fileName and resName are empty fills all three; setting fileName to "x"
    // afterwards changes only fileName, because resName already holds "game". Text that
    // IsGivenText refuses leaves every field as it was.
    LauncherState* state = State();
    const char16_t* text = ArgText(scripts, 0);
    if (state == nullptr || !IsGivenText(text))
        return;
    *static_cast<WString*>(field.context) = text;
    // fileName follows appName only while it is empty, so a fileName set earlier survives a later
    // appName.
    if (field.context == &state->appName && state->fileName.IsEmpty())
        state->fileName = text;
    if (state->resName.IsEmpty())
        state->resName = text;
}
// resName takes only text that IsGivenText accepts, and fills no other field.
void SetFilteredName(IScriptManager& scripts, ScriptObject*, const ScriptField& field) {
    const char16_t* text = ArgText(scripts, 0);
    if (IsGivenText(text))
        *static_cast<WString*>(field.context) = text;
}
// Backs title, passArgs and urlProtocol: text longer than _MAX_SCRIPT_TEXT makes StoredArgText
// return null, and the field keeps its old value.
void SetPlainText(IScriptManager& scripts, ScriptObject*, const ScriptField& field) {
    if (const char16_t* text = StoredArgText(scripts, 0))
        *static_cast<WString*>(field.context) = text;
}

// The main window's fields read empty and ignore writes while there is no main window.
MainWindow* Main() {
    LauncherState* state = State();
    return state != nullptr ? state->mainWindow : nullptr;
}
int GetTitleFont(IScriptManager& scripts, ScriptObject*, const ScriptField&) {
    MainWindow* main = Main();
    return main != nullptr ? scripts.ReturnString(main->titleFontFace.Text()) : ReturnEmpty(scripts);
}
void SetTitleFont(IScriptManager& scripts, ScriptObject*, const ScriptField&) {
    MainWindow* main = Main();
    if (main != nullptr)
        SetIfStored(main->titleFontFace, StoredArgText(scripts, 0));
}
int GetTitleColor(IScriptManager& scripts, ScriptObject*, const ScriptField&) {
    MainWindow* main = Main();
    // With no main window the colour reads as 0 and writes are dropped.
    return scripts.ReturnUInt32(main != nullptr ? uint32_t(main->titleTextColour) : 0);
}
void SetTitleColor(IScriptManager& scripts, ScriptObject*, const ScriptField&) {
    MainWindow* main = Main();
    if (main != nullptr)
        main->titleTextColour = int(scripts.GetArgUInt32(0));
}
int GetBorderWidth(IScriptManager& scripts, ScriptObject*, const ScriptField&) {
    MainWindow* main = Main();
    return scripts.ReturnInt32(main != nullptr ? main->borderWidth : 0);
}
void SetBorderWidth(IScriptManager& scripts, ScriptObject*, const ScriptField&) {
    MainWindow* main = Main();
    if (main != nullptr)
        main->borderWidth = scripts.GetArgInt32(0);
}
int GetBorderColor(IScriptManager& scripts, ScriptObject*, const ScriptField&) {
    MainWindow* main = Main();
    return scripts.ReturnInt32(main != nullptr ? main->borderColour : 0);
}
void SetBorderColor(IScriptManager& scripts, ScriptObject*, const ScriptField&) {
    MainWindow* main = Main();
    // The mask keeps only 24 bits, so 0xFF123456 is stored as 0x123456.
    if (main != nullptr)
        main->borderColour = int(scripts.GetArgUInt32(0) & 0xFFFFFF);  // a colour: 0xRRGGBB
}

// Builds a field from raw callbacks; exeName, cmd, link, the screen size and tick get a null
// setter.
ScriptField Accessor(ScriptFieldGetter get, ScriptFieldSetter set, void* context = nullptr) {
    ScriptField field;
    field.get = get;
    field.set = set;
    field.context = context;
    return field;
}

// Text fields start from TextField and then have their setter replaced, so reads come straight
// from the state while writes go through the filters above. The flag and number fields bind
// directly to members of state, so that object must outlive the registered class.
void RegisterLauncherFields(IScriptManager& scripts, LauncherState& state) {
    ScriptField appName = TextField(&state.appName);
    appName.set = &SetAppName;
    ScriptField fileName = TextField(&state.fileName);
    // fileName uses the same setter as appName; SetAppName tells the two apart by field.context.
    fileName.set = &SetAppName;
    ScriptField resName = TextField(&state.resName);
    resName.set = &SetFilteredName;
    ScriptField title = TextField(&state.title);
    title.set = &SetPlainText;
    ScriptField passArgs = TextField(&state.passArgs);
    passArgs.set = &SetPlainText;
    ScriptField urlProtocol = TextField(&state.urlProtocol);
    urlProtocol.set = &SetPlainText;

    struct Entry {
        const char16_t* name;
        ScriptField field;
    };
    const Entry fields[] = {
        {u"exeName", Accessor(&GetExeName, nullptr)},
        {u"cmd", Accessor(&GetCmd, nullptr)},
        {u"link", Accessor(&GetLink, nullptr)},
        {u"screenWidth", Accessor(&GetScreenWidth, nullptr)},
        {u"screenHeight", Accessor(&GetScreenHeight, nullptr)},
        {u"tick", Accessor(&GetTick, nullptr)},
        {u"appName", appName},
        {u"fileName", fileName},
        {u"resName", resName},
        {u"title", title},
        {u"titleFont", Accessor(&GetTitleFont, &SetTitleFont)},
        {u"titleColor", Accessor(&GetTitleColor, &SetTitleColor)},
        {u"borderWidth", Accessor(&GetBorderWidth, &SetBorderWidth)},
        {u"borderColor", Accessor(&GetBorderColor, &SetBorderColor)},
        {u"resizable", FlagBitField(&state.windowFlags, LauncherState::_FLAG_NOT_RESIZABLE, true)},
        {u"width", Int32Field(&state.width)},
        {u"height", Int32Field(&state.height)},
        {u"maximAtStart", FlagBitField(&state.windowFlags, LauncherState::_FLAG_MAXIMISE_AT_START, false)},
        {u"useCurrentPath", ByteFlagField(&state.useCurrentPath)},
        {u"appSize", Int32Field(&state.appSize)},
        {u"appTimeout", Int32Field(&state.appTimeout)},
        {u"appAutoStart", ByteFlagField(&state.appAutoStart)},
        {u"passArgs", passArgs},
        {u"enableScrollBar", ByteFlagField(&state.enableScrollBar)},
        {u"urlProtocol", urlProtocol},
    };
    for (const Entry& entry : fields)
        RegisterField(scripts, entry.name, entry.field);
}

void RegisterLauncherFunctions(IScriptManager& scripts) {
    struct Entry {
        const char16_t* name;
        ScriptCallback function;
    };
    // The order scripts and tools enumerating the class see.
    static const Entry functions[] = {
        {u"abort", &ScriptAbort},
        {u"startGame", &ScriptStartGame},
        {u"setLoader", &ScriptSetLoader},
        {u"startLoader", &ScriptStartLoader},
        {u"setMinSize", &ScriptSetMinSize},
        {u"setLoadingSize", &ScriptSetLoadingSize},
        {u"newFrameWin", &ScriptNewFrameWin},
        {u"resize", &ScriptResize},
        {u"setBackground", &ScriptSetBackground},
        {u"setBackgroundLogo", &ScriptSetBackgroundLogo},
        {u"setCustomTitleBarBackground", &ScriptSetCustomTitleBarBackground},
        {u"setCustomTitleBarIcon", &ScriptSetCustomTitleBarIcon},
        {u"setCustomMenuBarMargins", &ScriptSetCustomMenuBarMargins},
        {u"setCustomMenuTextColor", &ScriptSetCustomMenuTextColor},
        {u"setupRegion", &ScriptSetupRegion},
        {u"createShortcut", &ScriptCreateShortcut},
        {u"browse", &ScriptBrowse},
        {u"cleanCache", &ScriptCleanCache},
        {u"sendMsg", &ScriptSendMsg},
        {u"setCleanCachePrompt", &ScriptSetCleanCachePrompt},
        {u"setPrompts", &ScriptSetPrompts},
        {u"getIniValue", &ScriptGetIniValue},
        {u"createTencentClient", &ScriptCreateTencentClient},
        {u"installPreloadPack", &ScriptInstallPreloadPack},
        {u"enableMaxButton", &ScriptEnableMaxButton},
        {u"enableMinButton", &ScriptEnableMinButton},
        {u"enableSystemButton", &ScriptEnableSystemButton},
        {u"addCloseButton", &ScriptAddCloseButton},
        {u"addMinimizeButton", &ScriptAddMinimizeButton},
        {u"addComboBox", &ScriptAddComboBox},
        {u"addLabel", &ScriptAddLabel},
        {u"addCheckBox", &ScriptAddCheckBox},
        {u"addHotkeyBox", &ScriptAddHotkeyBox},
        {u"addProgressBar", &ScriptAddProgressBar},
        {u"addUserButton", &ScriptAddUserButton},
        {u"addWebWindow", &ScriptAddWebWindow},
        {u"addGameMenu", &ScriptAddGameMenu},
        {u"addURLMenu", &ScriptAddURLMenu},
        {u"addRefreshMenu", &ScriptAddRefreshMenu},
        {u"addCustomURLMenu", &ScriptAddCustomURLMenu},
        {u"addCustomGameMenu", &ScriptAddCustomGameMenu},
        {u"addCustomUserMenu", &ScriptAddCustomUserMenu},
        {u"addCustomDropDownMenu", &ScriptAddCustomDropDownMenu},
        {u"addCustomIMMenu", &ScriptAddCustomIMMenu},
        {u"addCustomBossMenu", &ScriptAddCustomBossMenu},
        {u"addCustomRefreshMenu", &ScriptAddCustomRefreshMenu},
        {u"addCustomCloseButton", &ScriptAddCustomCloseButton},
        {u"addCustomMaxButton", &ScriptAddCustomMaxButton},
        {u"addCustomRestoreButton", &ScriptAddCustomRestoreButton},
        {u"addCustomMinButton", &ScriptAddCustomMinButton},
        {u"addCustomTrayButton", &ScriptAddCustomTrayButton},
        {u"setEnvironment", &ScriptSetEnvironment},
        {u"setFrameURLs", &ScriptSetFrameURLs},
        {u"setExitURL", &ScriptSetExitURL},
        {u"setLogoffURL", &ScriptSetLogoffURL},
        {u"setKickFunc", &ScriptSetKickFunc},
        {u"setQuietURLs", &ScriptSetQuietURLs},
        {u"setupPlugin", &ScriptSetupPlugin},
        {u"setIMParams", &ScriptSetIMParams},
        {u"setIMTitleBg", &ScriptSetIMTitleBg},
        {u"setIMCloseButton", &ScriptSetIMCloseButton},
        {u"setVideoParams", &ScriptSetVideoParams},
        {u"setVideoTitleBg", &ScriptSetVideoTitleBg},
        {u"setVideoCloseButton", &ScriptSetVideoCloseButton},
        {u"setInfoServer", &ScriptSetInfoServer},
        {u"checkMC", &ScriptCheckMC},
        {u"copyTo", &ScriptCopyTo},
        {u"deleteFile", &ScriptDeleteFile},
        {u"getMACAddress", &ScriptGetMACAddress},
        {u"reportChannel", &ScriptReportChannel},
        {u"download", &ScriptDownload},
        {u"setGameMargins", &ScriptSetGameMargins},
        {u"installApp", &ScriptInstallApp},
        {u"uninstallApp", &ScriptUninstallApp},
        {u"gotoURL", &ScriptGotoURL},
    };
    for (const Entry& entry : functions)
        RegisterMethod(scripts, entry.name, entry.function);
}

// typeid and typestr, on the class table and on every object.
void SetTypeFields(IScriptManager& scripts, int typeId, const char16_t* typeName) {
    Variable id;
    id.SetInt32(typeId);
    Variable name;
    name.SetText(typeName);
    for (bool isStatic : {true, false}) {
        scripts.SetClassField(u"typeid", id, isStatic);
        scripts.SetClassField(u"typestr", name, isStatic);
    }
}

// onClick: a function replaces (and releases) the one before; reading gives 0.
int GetOnClick(IScriptManager& scripts, ScriptObject*, const ScriptField&) { return scripts.ReturnInt32(0); }
// The new reference is taken before the old one is released, so assigning the same function again
// does not release it before it is referenced anew.
void SetOnClick(IScriptManager& scripts, ScriptObject* self, const ScriptField&) {
    auto* button = static_cast<VoluxLauncherButton*>(self);
    // A missing object ignores the write, and the argument is never referenced.
    if (button == nullptr)
        return;
    int function = scripts.RefArgFunction(0);
    scripts.ReleaseRef(button->onClick);
    button->onClick = function;
}

// Backs both _info and print: every argument is read as a string and joined with ", " into one
// printed line, so print("a", "b") prints a, b.
int JoinedTrace(IScriptManager& scripts, ScriptObject*) {
    WString line;
    int count = scripts.GetArgCount();
    for (int i = 0; i < count; i++) {
        if (i > 0)
            line += u", ";
        line += scripts.GetArgString(i);
    }
    PrintLine(u"%ls", line.Text());
    return scripts.ReturnNothing();
}

// Only an explicit No declines. NonNull stands in for a null text or caption before the call.
bool AskWithMessageBox(HWND owner, const char16_t* text, const char16_t* caption) {
    // A box that cannot be shown (0) does not hold the player back.
    return MessageBoxW(owner, WidePtr(NonNull(text)), WidePtr(NonNull(caption)), MB_YESNO | MB_ICONQUESTION) != IDNO;
}

} // namespace

// Returns the argument as it is when it has at most _MAX_SCRIPT_TEXT characters. Otherwise it logs
// the argument's one-based number and returns null, and setters that test for null keep their old
// value.
const char16_t* StoredArgText(IScriptManager& scripts, int index) {
    const char16_t* text = scripts.GetArgString(index);
    if (Text::Length(text) > _MAX_SCRIPT_TEXT) {
        PrintBoth(u"[MC] Script text argument %d longer than %d characters ignored", index + 1, _MAX_SCRIPT_TEXT);
        return nullptr;
    }
    return text;
}

// For callers that pass the text on rather than store it: NonNull replaces the null that
// StoredArgText gives for overlong text.
const char16_t* ArgText(IScriptManager& scripts, int index) { return NonNull(StoredArgText(scripts, index)); }

int SlotArg(IScriptManager& scripts, int index) {
    // A whole number in range: an unsigned read would wrap 2^32 + 3 to slot 3, and a text
    // would read as slot 0.
    int64_t slot = -1;
    // -1 means out of 0 to _FRAME_SLOTS - 1; callers test for it before indexing frames.
    return scripts.GetArgIntInRange(index, 0, LauncherState::_FRAME_SLOTS - 1, &slot) ? int(slot) : -1;
}

// The onClick reference is released only while the engine still has a script manager.
VoluxLauncherButton::~VoluxLauncherButton() {
    IScriptManager* scripts = EngineContext::Get().scriptManager;
    if (scripts != nullptr)
        scripts->ReleaseRef(onClick);
}

// False when there is no script manager or no function is set; otherwise the result of
// CallFunction.
bool VoluxLauncherButton::Click() {
    IScriptManager* scripts = EngineContext::Get().scriptManager;
    if (scripts == nullptr || onClick == 0)
        return false;
    return scripts->CallFunction(nullptr, onClick, nullptr);
}

// Registers _launcher first, then the button class, each between BeginScriptClass and EndClass. If
// either class fails to begin, the function returns false, and a failure on the button class
// leaves _launcher already registered.
bool RegisterLauncherClasses(IScriptManager& scripts) {
    LauncherState* state = State();
    if (state == nullptr) {
        PrintBoth(u"[MC] No launcher state to register the script classes on");
        return false;
    }
    if (!BeginScriptClass<VoluxLauncher>(scripts))
        return false;
    SetTypeFields(scripts, VoluxLauncher::_TYPE_ID, VoluxLauncher::_SCRIPT_CLASS);
    RegisterLauncherFields(scripts, *state);
    RegisterLauncherFunctions(scripts);
    scripts.EndClass();

    if (!BeginScriptClass<VoluxLauncherButton>(scripts))
        return false;
    SetTypeFields(scripts, VoluxLauncherButton::_TYPE_ID, VoluxLauncherButton::_SCRIPT_CLASS);
    RegisterField(scripts, u"onClick", Accessor(&GetOnClick, &SetOnClick));
    scripts.EndClass();
    return true;
}

// Makes the global _launcher as an object of the class that RegisterLauncherClasses registers.
bool CreateLauncherObject(IScriptManager& scripts) {
    return scripts.CreateGlobalObject(u"_launcher", VoluxLauncher::_SCRIPT_CLASS);
}

void RegisterLauncherGlobals(IScriptManager& scripts) {
    // Both names reach the same JoinedTrace through ScriptFunctionThunk.
    for (const char16_t* name : {u"_info", u"print"})
        scripts.RegisterFunction(name, reinterpret_cast<void*>(&JoinedTrace), &ScriptFunctionThunk, false);
}

// Passing null restores the message-box prompt.
void SetConfirmFunction(ConfirmFunction confirm) { sConfirm = confirm; }

bool Confirm(HWND owner, const char16_t* text, const char16_t* caption) {
    // Uses the hook when one is set, else AskWithMessageBox, with the same arguments either way.
    return (sConfirm != nullptr ? sConfirm : &AskWithMessageBox)(owner, text, caption);
}

} // namespace Volux
