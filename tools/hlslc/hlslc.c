/* Build tool: compiles one HLSL entry point to shader-model-4 byte code and writes it as a C++ array. */
#include <vkd3d_shader.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

const char *vkd3d_dbg_env_name = "VKD3D_SHADER_DEBUG";

static char *read_file(const char *path, size_t *size)
{
    FILE *f = fopen(path, "rb");
    char *data;
    long length;
    if (!f) return NULL;
    fseek(f, 0, SEEK_END);
    length = ftell(f);
    fseek(f, 0, SEEK_SET);
    data = malloc(length + 1);
    if (data && fread(data, 1, length, f) != (size_t)length) { free(data); data = NULL; }
    fclose(f);
    if (data) data[length] = 0;
    *size = (size_t)length;
    return data;
}

/* Usage: hlslc SOURCE ENTRY PROFILE SYMBOL OUTPUT */
int main(int argc, char **argv)
{
    struct vkd3d_shader_compile_info info = {0};
    struct vkd3d_shader_hlsl_source_info hlsl = {0};
    struct vkd3d_shader_code out = {0};
    char *messages = NULL;
    size_t size, i;
    char *text;
    const char *name;
    FILE *f;
    int ret;

    if (argc != 6) {
        fprintf(stderr, "usage: hlslc SOURCE ENTRY PROFILE SYMBOL OUTPUT\n");
        return 2;
    }
    text = read_file(argv[1], &size);
    if (!text) { fprintf(stderr, "hlslc: cannot read %s\n", argv[1]); return 1; }
    hlsl.type = VKD3D_SHADER_STRUCTURE_TYPE_HLSL_SOURCE_INFO;
    hlsl.entry_point = argv[2];
    hlsl.profile = argv[3];
    info.type = VKD3D_SHADER_STRUCTURE_TYPE_COMPILE_INFO;
    info.next = &hlsl;
    info.source.code = text;
    info.source.size = size;
    info.source_type = VKD3D_SHADER_SOURCE_HLSL;
    info.target_type = VKD3D_SHADER_TARGET_DXBC_TPF;
    info.log_level = VKD3D_SHADER_LOG_WARNING;
    ret = vkd3d_shader_compile(&info, &out, &messages);
    if (messages && *messages) fprintf(stderr, "%s", messages);
    vkd3d_shader_free_messages(messages);
    if (ret < 0) { fprintf(stderr, "hlslc: %s:%s failed (%d)\n", argv[1], argv[2], ret); return 1; }
    f = fopen(argv[5], "w");
    if (!f) return 1;
    name = strrchr(argv[1], '/');
    name = name ? name + 1 : argv[1];
    fprintf(f, "// Generated from %s (%s, %s); do not edit.\n#pragma once\n#include <cstdint>\n", name, argv[2], argv[3]);
    fprintf(f, "inline constexpr uint8_t %s[%zu] = {", argv[4], out.size);
    for (i = 0; i < out.size; ++i) fprintf(f, "%s%u,", (i % 24) ? "" : "\n", ((const unsigned char *)out.code)[i]);
    fprintf(f, "\n};\n");
    fclose(f);
    vkd3d_shader_free_shader_code(&out);
    free(text);
    return 0;
}
