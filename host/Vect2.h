// Two-float vectors and the small maths types that source operations take.
#pragma once

struct Vect2 {
  float x = 0.0f;
  float y = 0.0f;

  Vect2() = default;
  Vect2(float x_, float y_) : x(x_), y(y_) {}

  // Multiplies component by component.
  Vect2 &operator*=(const Vect2 &other) {
    x *= other.x;
    y *= other.y;
    return *this;
  }
};

struct Vect {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct Vect4 {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
};

struct Matrix {
  Vect x, y, z, t;
};
