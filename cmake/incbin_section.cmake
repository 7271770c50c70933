# The assembler lines that link one file's bytes in between <sym>_begin and <sym>_end,
# followed by a zero byte so text files can be read as C strings. Shared by the model
# and script embedding (configure time) and the page embedding (build time, cmake -P).
function(tallyrig_incbin_section out sym file alignment)
  set(${out} "${${out}}    .section .rodata.${sym},\"a\",@progbits
    .balign ${alignment}
    .globl ${sym}_begin
    .hidden ${sym}_begin
${sym}_begin:
    .incbin \"${file}\"
    .globl ${sym}_end
    .hidden ${sym}_end
${sym}_end:
    .byte 0
" PARENT_SCOPE)
endfunction()
