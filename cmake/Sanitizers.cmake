# SPDX-License-Identifier: GPL-3.0-or-later
# One switch turns on AddressSanitizer and UndefinedBehaviorSanitizer for the whole build.
if(MVSIM_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
