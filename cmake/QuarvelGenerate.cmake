# quarvel_generate_cpp(TARGET SCHEMAS ... [INCLUDE_DIRS ...] [FLAGS ...]) is
# provided by the C++ generator's build support.
