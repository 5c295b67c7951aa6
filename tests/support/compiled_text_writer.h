// Compiled message text for the renderer's tests, written sequence by sequence from the format's
// table (mark 0x01, length byte, code, digit bytes of the value plus 14, terminator where the
// format has one), independently of the escape compiler:
//
//   using namespace testsupport::compiled;
//   std::string text = Color(2) + "勇者" + Color(0) + "は" + Pause() + "\n" + Icon(5);
#pragma once

#include <string>

namespace testsupport::compiled {

// `value` as `count` digit bytes (groups of six bits plus 14, the first group unlimited).
inline std::string Digits(int value, int count) {
    auto digit = [](int group) { return static_cast<char>(static_cast<unsigned char>(group + 14)); };
    if (count == 1) return {digit(value)};
    if (count == 2) return {digit(value / 64), digit(value % 64)};
    return {digit(value >> 12), digit((value >> 6) & 63), digit(value & 63)};
}

// A whole sequence: mark, length byte, code, payload.
inline std::string Sequence(int code, const std::string& payload) {
    return std::string{'\x01', static_cast<char>(payload.size() + 2), static_cast<char>(code)} + payload;
}
inline std::string Terminated(int code, int value, int digits) {
    return Sequence(code, Digits(value, digits) + '\x01');
}

inline std::string Backslash() {
    return Sequence(1, "");
}
inline std::string Color(int n) {
    return Terminated(2, n, 3);
}
inline std::string FontSize(int n) {
    return Terminated(3, n, 2);
}
inline std::string LineHeight(int n) {
    return Terminated(4, n, 2);
}
inline std::string EdgeOn() {
    return Sequence(5, "");
}
inline std::string EdgeOff() {
    return Sequence(6, "");
}
inline std::string LetterSpacing(int n) {
    return Sequence(7, std::string(1, static_cast<char>(n + 120)));
}
// Ruby over a base: the base, a comma, the ruby text and the closing bracket follow the code.
inline std::string Ruby(const std::string& base, const std::string& ruby) {
    return Sequence(9, "") + base + "," + ruby + "]";
}
inline std::string InstantEnd() {
    return Sequence(11, "");
}
inline std::string Speed(int n) {
    return Terminated(12, n, 3);
}
inline std::string Pause() {
    return Sequence(14, "");
}
inline std::string WaitKey() {
    return Sequence(15, "");
}
inline std::string AutoClose() {
    return Sequence(16, "");
}
inline std::string FontSlot(int n) {
    return Terminated(17, n, 1);
}
inline std::string LineSpacing(int n) {
    return Sequence(18, Digits(n + 1000, 2));
}
inline std::string AlignLeft() {
    return Sequence(19, "");
}
inline std::string AlignCenter() {
    return Sequence(20, "");
}
inline std::string AlignRight() {
    return Sequence(21, "");
}
inline std::string Icon(int n, bool sharp = false) {
    return Sequence(sharp ? 31 : 22, Digits(n, 3));
}
// An inline image: the name and the closing bracket follow the code.
inline std::string Image(const std::string& name, bool sharp = false) {
    return Sequence(sharp ? 34 : 23, "") + name + "]";
}
inline std::string MoveX(int n) {
    return Terminated(24, n + 5000, 2);
}
inline std::string MoveY(int n) {
    return Terminated(25, n + 5000, 2);
}
inline std::string AntialiasOn() {
    return Sequence(26, "");
}
inline std::string AntialiasOff() {
    return Sequence(27, "");
}
inline std::string PosX(int n) {
    return Terminated(29, n + 5000, 2);
}
inline std::string PosY(int n) {
    return Terminated(30, n + 5000, 2);
}
inline std::string InstantBegin() {
    return Sequence(32, "");
}
inline std::string EdgeColor(int n) {
    return Sequence(33, Digits(n + 1, 3));
}
inline std::string EdgeWidth(int n) {
    return Terminated(35, n, 2);
}
inline std::string ShadowColor(int n) {
    return Sequence(36, Digits(n + 1, 3));
}
inline std::string ImageScale(int n) {
    return Sequence(37, Digits(n, 3));
}
inline std::string LineStartX(int n) {
    return Terminated(38, n + 5000, 2);
}
inline std::string FontSizeAdd(int n) {
    return Terminated(39, n + 5000, 2);
}
inline std::string ShadowOn() {
    return Sequence(40, "");
}
inline std::string ShadowOff() {
    return Sequence(41, "");
}

}  // namespace testsupport::compiled
