# Warnings for every target of the project; the tree builds clean with them.
function(mvsim_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion-null)
endfunction()
