// The registration script of the component's one class, built into the
// module. server/vorureze.rgs holds the same text for a Windows resource
// build (a test keeps the two identical). "%MODULE%" stands for the full
// path of the module file.
#ifndef VORUREZE_SERVER_REGISTRATION_SCRIPT_H_
#define VORUREZE_SERVER_REGISTRATION_SCRIPT_H_

namespace server {

inline constexpr char kRegistrationScript[] = R"(HKCR
{
  LR.RizIreVorurezeObjectVrn.1.0.1 = s 'RizIreVorurezeObject Class'
  {
    CLSID = s '{ECC5F276-69AC-4ee2-8364-D084BB1C3E85}'
  }
  LR.RizIreVorurezeObjectVrn.1.0 = s 'RizIreVorurezeObject Class'
  {
    CLSID = s '{ECC5F276-69AC-4ee2-8364-D084BB1C3E85}'
    CurVer = s 'LR.RizIreVorurezeObjectVrn.1.0.1'
  }
  NoRemove CLSID
  {
    ForceRemove {ECC5F276-69AC-4ee2-8364-D084BB1C3E85} = s 'RizIreVorurezeObject Class'
    {
      ProgID = s 'LR.RizIreVorurezeObjectVrn.1.0.1'
      VersionIndependentProgID = s 'LR.RizIreVorurezeObjectVrn.1.0'
      InprocServer32 = s '%MODULE%'
      {
        val ThreadingModel = s 'Both'
      }
      'TypeLib' = s '{42C6594D-381A-4F8C-BE6E-796330E7859E}'
    }
  }
}
)";

}  // namespace server

#endif  // VORUREZE_SERVER_REGISTRATION_SCRIPT_H_
