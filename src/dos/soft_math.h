// Square root, sine and cosine in IEEE double arithmetic alone, for the set-up on a
// processor without a maths coprocessor. The root is correctly rounded; sine and cosine
// are within about an ulp, reduced by pi/2 in three parts and summed as Taylor series.
#pragma once

double soft_math_sqrt(double x);
double soft_math_sin(double x);
double soft_math_cos(double x);
