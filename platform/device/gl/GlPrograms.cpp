/*
 * Turns a fixed-function state key into GLSL 3.30 source, then compiles, links and caches the
 * result. CGlProgramCache::Get drives it: on a new key it runs both generators, compiles and links
 * their text, looks up the uniform locations and stores the record under the key. The two
 * generators read the same key and must agree on the names and number of the v_ varyings, or the
 * link fails. Get and DeleteAll issue OpenGL calls and need the context current; the generators
 * only build strings.
 */
#include "platform/device/gl/GlPrograms.h"

#include <vector>

#include "platform/device/GfxLog.h"
#include "platform/text/SNPrintf.h"

namespace
{
// Builds the GLSL text of one stage argument. The selector picks the source, then the modifiers
// wrap it, replicate before complement: diffuse with both gives "(vec4(1.0) - (v_Diffuse).aaaa)".
// An unknown selector yields white, which leaves a modulate unchanged.
std::string ArgExpression(uint32_t arg, uint32_t stage)
{
    std::string value;
    switch (arg & gtaSelectMask)
    {
    case gtaDiffuse: value = "v_Diffuse"; break;
    case gtaCurrent: value = "current"; break;
    case gtaTexture: value = StrPrintf("t%u", stage); break;
    case gtaTFactor: value = "u_TextureFactor"; break;
    case gtaSpecular: value = "v_Specular"; break;
    case gtaTemp: value = "temp"; break;
    default: value = "vec4(1.0)"; break;
    }
    if (arg & gtaAlphaReplicate)
        value = "(" + value + ").aaaa";
    if (arg & gtaComplement)
        value = "(vec4(1.0) - " + value + ")";
    return value;
}

// The operation over two argument expressions of the channel selector (".rgb" or ".a").
std::string OpExpression(uint32_t op, const std::string& a1, const std::string& a2, const char* channels,
                         uint32_t stage)
{
    // The parentheses make the selector apply to the whole argument, so "current" becomes
    // "(current).rgb".
    const std::string x = "(" + a1 + ")" + channels;
    const std::string y = "(" + a2 + ")" + channels;
    // The alpha is the weight of the first argument: 1 gives x, 0 gives y, and 0.25 with x = 1 and
    // y = 0 gives 0.25.
    auto blend = [&](const std::string& alpha) { return "mix(" + y + ", " + x + ", " + alpha + ")"; };
    switch (op)
    {
    case gtoSelectArg1: return x;
    case gtoSelectArg2: return y;
    case gtoModulate: return x + " * " + y;
    // The scaled and added forms can leave 0..1, so they clamp before the next stage reads them:
    // 2.0 * 0.8 * 0.8 = 1.28 becomes 1.0.
    case gtoModulate2x: return "clamp(2.0 * " + x + " * " + y + ", 0.0, 1.0)";
    case gtoModulate4x: return "clamp(4.0 * " + x + " * " + y + ", 0.0, 1.0)";
    case gtoAdd: return "clamp(" + x + " + " + y + ", 0.0, 1.0)";
    case gtoAddSigned: return "clamp(" + x + " + " + y + " - 0.5, 0.0, 1.0)";
    // x + y - x * y approaches 1 without passing it for inputs in 0..1: 0.5 and 0.5 give 0.75.
    case gtoAddSmooth: return "clamp(" + x + " + " + y + " - " + x + " * " + y + ", 0.0, 1.0)";
    case gtoBlendDiffuseAlpha: return blend("v_Diffuse.a");
    // Reads the stage's own texel, so the fragment program must have declared t0, t1 and so on
    // before this expression.
    case gtoBlendTextureAlpha: return blend(StrPrintf("t%u.a", stage));
    case gtoBlendFactorAlpha: return blend("u_TextureFactor.a");
    case gtoBlendCurrentAlpha: return blend("current.a");
    default: return x;
    }
}

// Gives the condition under which a fragment is kept; GenerateFragmentProgram negates it around
// the discard. Both sides are on the 0..255 scale, and "a" is already rounded to a whole number,
// so the equality tests work with a whole reference.
const char* CompareExpression(uint32_t func)
{
    switch (func)
    {
    case gcmpNever: return "false";
    case gcmpLess: return "a < u_AlphaRef";
    case gcmpEqual: return "a == u_AlphaRef";
    case gcmpLessEqual: return "a <= u_AlphaRef";
    case gcmpGreater: return "a > u_AlphaRef";
    case gcmpNotEqual: return "a != u_AlphaRef";
    case gcmpGreaterEqual: return "a >= u_AlphaRef";
    default: return "true";
    }
}

// Returns 0 after logging when the source does not compile, with the shader object already
// deleted. Otherwise the caller owns the shader and must delete it.
GLuint Compile(GLenum type, const std::string& source)
{
    const GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    // The null length array tells OpenGL that the text ends at its zero byte; OpenGL copies it
    // during the call, so the string may go afterwards.
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        GfxLog(glvSevere, "Generated %s program does not compile: %s", type == GL_VERTEX_SHADER ? "vertex" : "fragment",
               log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}
}  // namespace

// Emits declarations first and then main, both steered by the same key flags, so an attribute is
// named in the body only if it was declared above.
std::string GenerateVertexProgram(const TGlProgramKey& key)
{
    std::string s = "#version 330 core\n";
    s += "layout(location = 0) in vec4 a_Position;\n";
    if (key.m_HasNormal)
        s += "layout(location = 1) in vec3 a_Normal;\n";
    if (key.m_HasDiffuse)
        s += "layout(location = 2) in vec4 a_Diffuse;\n";
    if (key.m_HasSpecular)
        s += "layout(location = 3) in vec4 a_Specular;\n";
    // Locations follow the set number, not the count of sets present: set 2 sits at location 6
    // even when sets 0 and 1 are absent.
    for (uint32_t set = 0; set < c_GfxMaxStages; ++set)
    {
        if (key.m_TexCoordSets & (1u << set))
            s += StrPrintf("layout(location = %u) in vec2 a_TexCoord%u;\n", glaTexCoord0 + set, set);
    }
    // Declared for every key, though each path uses only some. A uniform the linked program does
    // not use reports location -1, and loading a value to -1 is silently ignored.
    s += "uniform mat4 u_WorldView;\nuniform mat4 u_Projection;\nuniform mat3 u_NormalMatrix;\n"
         "uniform vec4 u_ClipAdjust;\nuniform vec4 u_ScreenToClip;\n"
         "out vec4 v_Diffuse;\nout vec4 v_Specular;\n";
    // Pretransformed vertices are never lit, even when the key has lighting on.
    const bool lit = key.m_Lighting && !key.m_PreTransformed;
    if (lit)
    {
        // The arrays hold eight lights, so m_LightCount must not exceed 8.
        s += "uniform vec3 u_LightDirection[8];\nuniform vec4 u_LightDiffuse[8];\nuniform vec4 u_LightSpecular[8];\n"
             "uniform vec4 u_AmbientLight;\nuniform vec4 u_MatDiffuse;\nuniform vec4 u_MatAmbient;\n"
             "uniform vec4 u_MatSpecular;\nuniform vec4 u_MatEmissive;\nuniform float u_MatPower;\n";
    }
    // One output per stage, matched by name in the fragment program, which loops over the same
    // m_StageCount.
    for (uint32_t stage = 0; stage < key.m_StageCount; ++stage)
    {
        s += StrPrintf("out vec2 v_Tex%u;\n", stage);
        if (key.m_Stages[stage].m_TransformCount)
            s += StrPrintf("uniform mat4 u_TexMatrix%u;\n", stage);
    }
    s += "void main()\n{\n";
    // With u_ScreenToClip.x at 2/800 and no offset, pixel x = 400 lands on 0, the middle.
    // Multiplying the whole position by w cancels the later divide by w, so only interpolation
    // feels it. A w of zero or less falls back to 1 and avoids a division by zero.
    if (key.m_PreTransformed)
    {
        // Pixel coordinates, half a pixel over to OpenGL's centres; w = 1 / rhw keeps the
        // interpolation perspective-correct.
        s += "    float w = a_Position.w > 0.0 ? 1.0 / a_Position.w : 1.0;\n"
             "    vec2 ndc = (a_Position.xy - u_ScreenToClip.zw) * u_ScreenToClip.xy - 1.0;\n"
             "    float z = a_Position.z * 2.0 - 1.0 + u_ClipAdjust.z;\n"
             "    gl_Position = vec4(ndc, z, 1.0) * w;\n";
    }
    else
    {
        // Clip z from [0, w] to [-w, w], then the depth bias; y turns over so row 0 is the
        // top row of every target; the half-pixel move matches the pixel centres.
        s += "    vec4 viewPosition = u_WorldView * vec4(a_Position.xyz, 1.0);\n"
             "    vec4 clip = u_Projection * viewPosition;\n"
             "    clip.z = 2.0 * clip.z - clip.w + u_ClipAdjust.z * clip.w;\n"
             "    clip.y = -clip.y;\n"
             "    clip.xy += u_ClipAdjust.xy * clip.w;\n"
             "    gl_Position = clip;\n";
    }
    if (lit)
    {
        // Without normals n stays zero, every dot product is zero, and only the emissive and
        // ambient terms remain.
        s += key.m_HasNormal ? "    vec3 n = u_NormalMatrix * a_Normal;\n" : "    vec3 n = vec3(0.0);\n";
        // The length test keeps a zero normal as it is, since normalizing it would be undefined.
        if (key.m_NormalizeNormals && key.m_HasNormal)
            s += "    n = length(n) > 0.0 ? normalize(n) : n;\n";
        // The vertex colour choices for diffuse and ambient need m_HasDiffuse as well, because
        // a_Diffuse is declared only then.
        s += key.m_DiffuseFromVertex ? "    vec4 cd = a_Diffuse;\n" : "    vec4 cd = u_MatDiffuse;\n";
        s += key.m_AmbientFromVertex ? "    vec4 ca = a_Diffuse;\n" : "    vec4 ca = u_MatAmbient;\n";
        s += "    vec3 color = u_MatEmissive.rgb + ca.rgb * u_AmbientLight.rgb;\n"
             "    vec3 specular = vec3(0.0);\n";
        if (key.m_Specular)
        {
            // The eye is at the origin of view space, so a local viewer's direction differs per
            // vertex. Otherwise one fixed direction along -z serves all vertices.
            s += key.m_LocalViewer ? "    vec3 toEye = normalize(-viewPosition.xyz);\n"
                                   : "    vec3 toEye = vec3(0.0, 0.0, -1.0);\n";
        }
        // The lights are unrolled into one braced block each, which lets l, nl, nh and f be
        // declared again for the next light. The direction points away from the light, hence the
        // minus sign.
        for (uint32_t light = 0; light < key.m_LightCount; ++light)
        {
            s += StrPrintf("    {\n        vec3 l = -u_LightDirection[%u];\n        float nl = dot(n, l);\n"
                           "        color += cd.rgb * u_LightDiffuse[%u].rgb * max(nl, 0.0);\n",
                           light, light);
            // The half vector between light and eye gives nh; nh = 0.5 with power 2 adds a quarter
            // of the highlight. The nl test keeps highlights off surfaces facing away from the
            // light.
            if (key.m_Specular)
            {
                // Power 0 gives the full highlight wherever the light reaches the surface.
                s += StrPrintf("        float nh = dot(n, normalize(l + toEye));\n"
                               "        float f = nl > 0.0 && nh > 0.0 ? (u_MatPower > 0.0 ? pow(nh, u_MatPower) : 1.0) : 0.0;\n"
                               "        specular += u_MatSpecular.rgb * u_LightSpecular[%u].rgb * f;\n",
                               light);
            }
            s += "    }\n";
        }
        // Alpha comes from the diffuse source alone; no light or ambient term changes it.
        s += "    v_Diffuse = vec4(clamp(color, 0.0, 1.0), clamp(cd.a, 0.0, 1.0));\n"
             "    v_Specular = vec4(clamp(specular, 0.0, 1.0), 0.0);\n";
    }
    else
    {
        // Missing colours become white diffuse and black specular, neutral for a multiply and an
        // add.
        s += key.m_HasDiffuse ? "    v_Diffuse = a_Diffuse;\n" : "    v_Diffuse = vec4(1.0);\n";
        s += key.m_HasSpecular ? "    v_Specular = a_Specular;\n" : "    v_Specular = vec4(0.0);\n";
    }
    for (uint32_t stage = 0; stage < key.m_StageCount; ++stage)
    {
        const TGlProgramKey::TStage& st = key.m_Stages[stage];
        // The stage names its coordinate set by index, so two stages can share one set. An absent
        // set gives (0, 0) at every vertex.
        const std::string source = (key.m_TexCoordSets & (1u << st.m_TexCoordIndex))
                                       ? StrPrintf("a_TexCoord%u", uint32_t(st.m_TexCoordIndex))
                                       : std::string("vec2(0.0)");
        // A third row starting (0.25, 0) moves u = 0.5 to 0.75 when the rest of the matrix is
        // identity.
        if (st.m_TransformCount)
        {
            // Two coordinates go through the matrix as (u, v, 1, 0): a 2D translation sits
            // in its third row.
            s += StrPrintf("    v_Tex%u = (u_TexMatrix%u * vec4(%s, 1.0, 0.0)).xy;\n", stage, stage, source.c_str());
        }
        else
        {
            s += StrPrintf("    v_Tex%u = %s;\n", stage, source.c_str());
        }
    }
    s += "}\n";
    return s;
}

// Chains the stages through "current", which starts as the diffuse colour and is the output when
// there are no stages. A stage that modulates texture with current and has its alpha disabled
// becomes "current = vec4((t0).rgb * (current).rgb, current.a)".
std::string GenerateFragmentProgram(const TGlProgramKey& key)
{
    std::string s = "#version 330 core\nin vec4 v_Diffuse;\nin vec4 v_Specular;\n"
                    "uniform vec4 u_TextureFactor;\nuniform float u_AlphaRef;\nout vec4 o_Color;\n";
    for (uint32_t stage = 0; stage < key.m_StageCount; ++stage)
    {
        s += StrPrintf("in vec2 v_Tex%u;\n", stage);
        if (key.m_Stages[stage].m_HasTexture)
            s += StrPrintf("uniform sampler2D u_Texture%u;\n", stage);
    }
    s += "void main()\n{\n    vec4 current = v_Diffuse;\n    vec4 temp = vec4(0.0);\n";
    for (uint32_t stage = 0; stage < key.m_StageCount; ++stage)
    {
        const TGlProgramKey::TStage& st = key.m_Stages[stage];
        // A stage without a texture still declares its texel, as white, so expressions that name
        // it compile.
        s += st.m_HasTexture ? StrPrintf("    vec4 t%u = texture(u_Texture%u, v_Tex%u);\n", stage, stage, stage)
                             : StrPrintf("    vec4 t%u = vec4(1.0);\n", stage);
        const std::string rgb = OpExpression(st.m_ColorOp, ArgExpression(st.m_ColorArg1, stage),
                                             ArgExpression(st.m_ColorArg2, stage), ".rgb", stage);
        // A disabled alpha operation passes on the alpha of current, also when the stage writes
        // temp.
        const std::string alpha = st.m_AlphaOp == gtoDisable
                                      ? std::string("current.a")
                                      : OpExpression(st.m_AlphaOp, ArgExpression(st.m_AlphaArg1, stage),
                                                     ArgExpression(st.m_AlphaArg2, stage), ".a", stage);
        // Colour and alpha go into one assignment, so the alpha expression reads the registers as
        // they were before this stage.
        s += StrPrintf("    %s = vec4(%s, %s);\n", st.m_ResultTemp ? "temp" : "current", rgb.c_str(), alpha.c_str());
    }
    // The highlight is added after the last stage, so textures do not darken it, and alpha is left
    // alone for the test below.
    if (key.m_Specular && key.m_Lighting && !key.m_PreTransformed)
        s += "    current.rgb = clamp(current.rgb + v_Specular.rgb, 0.0, 1.0);\n";
    // An alpha of 0.5 becomes floor(127.5 + 0.5) = 128 before it meets the reference.
    if (key.m_AlphaFunc)
    {
        // The comparison runs on the 8-bit alpha, as the reference is given.
        s += StrPrintf("    float a = floor(clamp(current.a, 0.0, 1.0) * 255.0 + 0.5);\n"
                       "    if (!(%s))\n        discard;\n",
                       CompareExpression(key.m_AlphaFunc));
    }
    s += "    o_Color = current;\n}\n";
    return s;
}

// Frees the records only and makes no OpenGL call; the programs themselves are deleted by
// DeleteAll, which has to run earlier.
CGlProgramCache::~CGlProgramCache() = default;

// Needs the context current. Pointers handed out by Get dangle afterwards, and keys that failed
// before are compiled again when next asked for.
void CGlProgramCache::DeleteAll()
{
    for (auto& entry : m_Programs)
    {
        if (entry.second && entry.second->m_Program)
            glDeleteProgram(entry.second->m_Program);
    }
    m_Programs.clear();
}

// The result belongs to the cache and stays valid until DeleteAll, since records live on the heap
// and do not move when the map grows. Keys are hashed and compared byte by byte, so unused stages
// must be filled consistently or equal states compile twice.
TGlProgram* CGlProgramCache::Get(const TGlProgramKey& key)
{
    auto found = m_Programs.find(key);
    // A stored record without a program marks an earlier failure: null comes back with no new
    // attempt and no new log line.
    if (found != m_Programs.end())
        return found->second && found->second->m_Program ? found->second.get() : nullptr;
    auto program = std::make_unique<TGlProgram>();
    const GLuint vertex = Compile(GL_VERTEX_SHADER, GenerateVertexProgram(key));
    const GLuint fragment = vertex ? Compile(GL_FRAGMENT_SHADER, GenerateFragmentProgram(key)) : 0;
    if (vertex && fragment)
    {
        const GLuint linked = glCreateProgram();
        glAttachShader(linked, vertex);
        glAttachShader(linked, fragment);
        glLinkProgram(linked);
        GLint ok = 0;
        glGetProgramiv(linked, GL_LINK_STATUS, &ok);
        if (ok)
        {
            program->m_Program = linked;
        }
        else
        {
            char log[2048] = {};
            glGetProgramInfoLog(linked, sizeof log, nullptr, log);
            GfxLog(glvSevere, "Generated program does not link: %s", log);
            glDeleteProgram(linked);
        }
    }
    // The linked program no longer needs its shaders; those still attached are only marked here
    // and go when the program is deleted.
    if (vertex)
        glDeleteShader(vertex);
    if (fragment)
        glDeleteShader(fragment);
    TGlProgram* result = nullptr;
    if (program->m_Program)
    {
        const GLuint p = program->m_Program;
        program->m_WorldView = glGetUniformLocation(p, "u_WorldView");
        program->m_Projection = glGetUniformLocation(p, "u_Projection");
        program->m_NormalMatrix = glGetUniformLocation(p, "u_NormalMatrix");
        program->m_ClipAdjust = glGetUniformLocation(p, "u_ClipAdjust");
        program->m_ScreenToClip = glGetUniformLocation(p, "u_ScreenToClip");
        for (uint32_t stage = 0; stage < c_GfxMaxStages; ++stage)
            program->m_TexMatrix[stage] = glGetUniformLocation(p, StrPrintf("u_TexMatrix%u", stage).c_str());
        // The bare array name gives the location of element 0, from which a whole array can be
        // loaded in one call.
        program->m_LightDirection = glGetUniformLocation(p, "u_LightDirection");
        program->m_LightDiffuse = glGetUniformLocation(p, "u_LightDiffuse");
        program->m_LightSpecular = glGetUniformLocation(p, "u_LightSpecular");
        program->m_AmbientLight = glGetUniformLocation(p, "u_AmbientLight");
        program->m_MatDiffuse = glGetUniformLocation(p, "u_MatDiffuse");
        program->m_MatAmbient = glGetUniformLocation(p, "u_MatAmbient");
        program->m_MatSpecular = glGetUniformLocation(p, "u_MatSpecular");
        program->m_MatEmissive = glGetUniformLocation(p, "u_MatEmissive");
        program->m_MatPower = glGetUniformLocation(p, "u_MatPower");
        program->m_TextureFactor = glGetUniformLocation(p, "u_TextureFactor");
        program->m_AlphaRef = glGetUniformLocation(p, "u_AlphaRef");
        // glUniform1i writes to the program in use, so this one must be bound first. It stays
        // bound on return, which any tracking of the bound program has to allow for.
        glUseProgram(p);
        // Stage n samples texture unit n. The setting is kept in the program, so once is enough.
        for (uint32_t stage = 0; stage < c_GfxMaxStages; ++stage)
        {
            const GLint sampler = glGetUniformLocation(p, StrPrintf("u_Texture%u", stage).c_str());
            if (sampler >= 0)
                glUniform1i(sampler, GLint(stage));
        }
        result = program.get();
    }
    // Failures are stored too, which is what stops a bad key from compiling at each draw. The raw
    // pointer was taken before the move and still points at the same record.
    m_Programs.emplace(key, std::move(program));
    return result;
}
