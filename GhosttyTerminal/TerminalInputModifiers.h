#pragma once
// The kit's modifier bits, used in key, mouse and scroll reports: shift 1, control 2, option
// (Alt) 4, command (Meta) 8, caps lock 16, keypad 32; the right-hand bits 64 to 512 mark a
// right-hand modifier key in its own press or release.

#include <Qt>
#include <QtGlobal>

namespace kelvra::TerminalInputModifiers {

inline constexpr quint32 shift = 1;
inline constexpr quint32 control = 2;
inline constexpr quint32 option = 4;
inline constexpr quint32 command = 8;
inline constexpr quint32 capsLock = 16;
inline constexpr quint32 numericPad = 32;
inline constexpr quint32 rightShift = 64;
inline constexpr quint32 rightControl = 128;
inline constexpr quint32 rightOption = 256;
inline constexpr quint32 rightCommand = 512;

// Qt's modifiers as kit bits; every other flag is dropped. Qt reports caps lock in no
// modifier, so it never appears here.
inline quint32 fromQt(Qt::KeyboardModifiers modifiers)
{
    quint32 bits = 0;
    if (modifiers & Qt::ShiftModifier) {
        bits |= shift;
    }
    if (modifiers & Qt::ControlModifier) {
        bits |= control;
    }
    if (modifiers & Qt::AltModifier) {
        bits |= option;
    }
    if (modifiers & Qt::MetaModifier) {
        bits |= command;
    }
    if (modifiers & Qt::KeypadModifier) {
        bits |= numericPad;
    }
    return bits;
}

// Kit bits back to Qt's shift, control, alt and meta; the other bits are dropped.
inline Qt::KeyboardModifiers toQt(quint32 bits)
{
    Qt::KeyboardModifiers modifiers;
    if (bits & shift) {
        modifiers |= Qt::ShiftModifier;
    }
    if (bits & control) {
        modifiers |= Qt::ControlModifier;
    }
    if (bits & option) {
        modifiers |= Qt::AltModifier;
    }
    if (bits & command) {
        modifiers |= Qt::MetaModifier;
    }
    return modifiers;
}

} // namespace kelvra::TerminalInputModifiers
