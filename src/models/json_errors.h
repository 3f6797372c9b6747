#pragma once

#include <stdexcept>
#include <string>

// A JSON document that lacks a required key or holds text that does not parse.
class FormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A JSON value of the wrong kind where the reader accepts only one kind.
class TypeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
