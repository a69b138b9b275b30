// Sine and cosine of a float for the rules and the pilots, the same bits on
// every machine, compiler and C library.
//
// The C libraries' sinf and cosf are not correctly rounded, and each rounds
// its own way: on the arguments of a 20-second fight MinGW's differ from
// glibc's on one call in seventy, and glibc itself gives other bits for 34
// floats between 16 and 128 on a processor without fused multiply-add. A
// journal that replays the giant's walk must meet the same bits, so the rules
// call these instead. They return what glibc 2.36 gives on an x86-64
// processor with FMA and AVX2 (the machines the journals were recorded on)
// for every finite float, using only +, -, * and integer arithmetic: the
// argument is taken to [-pi/4, pi/4] by the nearest multiple of pi/2 (from
// 120 on, through 4/pi to 192 bits), and a short polynomial is evaluated in
// double and rounded to float, in the library's order and with its
// coefficients. tools/trig_check.cpp compares them with the C library
// over all 2^32 floats.
//
// Drawing and sound keep std::sin and std::cos: their last bits change no
// rule.
#pragma once

namespace common {

// sin(x) and cos(x) for x in radians. NaN for infinities and NaN.
float sine(float x);
float cosine(float x);

}  // namespace common
