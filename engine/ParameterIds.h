#pragma once

// The eleven parameter IDs, as hosts store them in projects and the saved state keys on them.
namespace ParameterIds
{
inline constexpr const char* call = "call";
inline constexpr const char* source = "source";
inline constexpr const char* tune = "tune";
inline constexpr const char* spike = "spike";
inline constexpr const char* age = "age";
inline constexpr const char* rough = "rough";
inline constexpr const char* snout = "snout";
inline constexpr const char* breath = "breath";
inline constexpr const char* release = "release";
inline constexpr const char* stall = "stall";
inline constexpr const char* gain = "gain";

inline constexpr int versionHint = 1;
} // namespace ParameterIds
