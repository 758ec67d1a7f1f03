// Number text of the script language: the shortest decimal text that reads back as the same double.
#pragma once

// Writes the text of value into buffer and returns a pointer to its terminating zero, or null when
// the buffer is smaller than precision + 10 bytes or the text does not fit. Precision 0 (or below)
// gives the shortest round-trip digits; a positive precision gives that many significant digits.
// Forms: "0" / "-0", "Infinity" / "-Infinity", "NaN", plain decimals such as "0.000001" and
// "123000", and exponential texts such as "1e-7" and "1.5e+300" when the decimal exponent e
// (value = 0.d1d2...dn x 10^e) is below -5 or above n + 20.
char* Number_FormatShortest(char* buffer, double value, int precision, int bufferSize);
