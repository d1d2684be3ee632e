<#
.SYNOPSIS
  Runs the Windows test programs natively on a real Windows machine, where
  the cases that skip under Wine run: real mount points and junctions, the
  staging folder's access list against an unelevated program, planted
  libraries, the tokens of the programs that the desktop's shell starts, the
  real engine's frames and dialogs, the owner rule for junctions on the
  page's paths, the download folder check with the unelevated token, the
  Mark of the Web, and the installer's refusal without administrator rights.

.DESCRIPTION
  Run it once elevated and once as a standard user, or once elevated with
  -StandardUserToo, which makes a temporary standard account, runs the same
  tests as that account and removes the account again.

  -Build is the folder that holds the cross-built programs (build/windows of
  the windows preset, or the workflow's artifact). The test programs name
  their helpers by the path they were built at on Linux; when that folder
  holds build-path.txt (the Linux build folder), the path is made to lead to
  -Build on the system drive (a junction, made elevated).

  The exit status is the number of test programs that failed, in either run.

.EXAMPLE
  powershell -ExecutionPolicy Bypass -File scripts\windows\real-windows-tests.ps1 -Build build\windows -StandardUserToo
#>
param(
  [Parameter(Mandatory = $true)][string]$Build,
  [string]$Results = "",
  [switch]$StandardUserToo,
  [ValidateSet("elevated", "standard")][string]$Phase = ""
)

$ErrorActionPreference = "Stop"
$Build = (Resolve-Path $Build).Path
if (-not $Results) { $Results = Join-Path $Build "real-windows-results" }
New-Item -ItemType Directory -Force -Path $Results | Out-Null
$Results = (Resolve-Path $Results).Path

function Test-Elevated {
  $id = [Security.Principal.WindowsIdentity]::GetCurrent()
  return ([Security.Principal.WindowsPrincipal]$id).IsInRole(
    [Security.Principal.WindowsBuiltInRole]::Administrator)
}

$elevated = Test-Elevated
if (-not $Phase) { $Phase = if ($elevated) { "elevated" } else { "standard" } }
if (($Phase -eq "elevated") -ne $elevated) {
  Write-Error "asked for the $Phase run, but this process is $(if ($elevated) { 'elevated' } else { 'not elevated' })"
}
Write-Host "== $Phase run in $Build"

# The Linux build folder that the test programs name their helpers by.
$bakedFile = Join-Path $Build "build-path.txt"
if ((Test-Path $bakedFile) -and $elevated) {
  $baked = (Get-Content $bakedFile -Raw).Trim()
  $here = $env:SystemDrive + ($baked -replace "/", "\")
  if (-not (Test-Path $here)) {
    New-Item -ItemType Directory -Force -Path (Split-Path $here) | Out-Null
    New-Item -ItemType Junction -Path $here -Target $Build | Out-Null
    Write-Host "made $here lead to $Build"
  }
}

# The suites, each a program of its own. The link tests' Unix links exist
# only under Wine (links_below.sh); here their junction case runs.
$suites = @(
  "zq_unit_tests", "zq_system_tests", "zq_service_tests",
  "zq_win_tests", "zq_win_library_tests", "zq_win_window_tests",
  "zq_win_host_tests", "zq_win_mount_tests", "zq_win_links_tests",
  "zq_win_planting_tests"
)
$failed = 0
foreach ($suite in $suites) {
  $exe = Join-Path $Build "$suite.exe"
  if (-not (Test-Path $exe)) {
    Write-Host "-- ${suite}: not built"
    continue
  }
  $xml = Join-Path $Results "$suite-$Phase.xml"
  Write-Host "-- $suite"
  Push-Location $Build
  try {
    & $exe "--gtest_output=xml:$xml" 2>&1 | ForEach-Object { "$_" }
    $status = $LASTEXITCODE
  } finally {
    Pop-Location
  }
  if ($status -ne 0) {
    Write-Host "FAILED: $suite ($Phase) ended with $status"
    $failed++
  }
}

# The installer, started without administrator rights as it stands (the
# system's compatibility layer keeps the manifest from asking for them),
# must end before it writes anything, with status 740.
$installer = Get-ChildItem -Path $Build -Filter "zendrik-quarv-*-win64.exe" -ErrorAction SilentlyContinue |
  Select-Object -First 1
if ($installer -and -not $elevated) {
  $env:__COMPAT_LAYER = "RunAsInvoker"
  $run = Start-Process -FilePath $installer.FullName -ArgumentList "/S" -Wait -PassThru
  Remove-Item Env:__COMPAT_LAYER
  if ($run.ExitCode -ne 740) {
    Write-Host "FAILED: the installer without administrator rights ended with $($run.ExitCode), not 740"
    $failed++
  } else {
    Write-Host "-- the installer refused to run without administrator rights"
  }
}

if ($StandardUserToo -and $elevated) {
  # A temporary standard account runs the same tests; its results land in a
  # folder it may write.
  $name = "zqtest" + (Get-Random -Maximum 99999)
  $chars = [char[]]"abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789!#%+"
  $password = -join (1..24 | ForEach-Object { $chars | Get-Random })
  $secure = ConvertTo-SecureString $password -AsPlainText -Force
  New-LocalUser -Name $name -Password $secure -AccountNeverExpires | Out-Null
  Add-LocalGroupMember -SID "S-1-5-32-545" -Member $name  # Users, whatever the system's language
  $standardResults = Join-Path $Results "standard"
  New-Item -ItemType Directory -Force -Path $standardResults | Out-Null
  icacls $standardResults /grant "${name}:(OI)(CI)M" | Out-Null
  $log = Join-Path $standardResults "run.log"
  try {
    $credential = New-Object Management.Automation.PSCredential ("$env:COMPUTERNAME\$name", $secure)
    $shell = (Get-Process -Id $PID).Path
    $arguments = @("-NoProfile", "-ExecutionPolicy", "Bypass", "-Command",
      "& '$PSCommandPath' -Build '$Build' -Results '$standardResults' -Phase standard *> '$log'; exit `$LASTEXITCODE")
    $run = Start-Process -FilePath $shell -ArgumentList $arguments -Credential $credential `
      -LoadUserProfile -WorkingDirectory $env:SystemRoot -Wait -PassThru
    if (Test-Path $log) { Get-Content $log }
    if ($run.ExitCode -ne 0) {
      Write-Host "FAILED: the standard user's run ended with $($run.ExitCode)"
      $failed += [Math]::Max(1, $run.ExitCode)
    }
  } finally {
    Remove-LocalUser -Name $name
  }
}

Write-Host "== $Phase run: $failed failed"
exit $failed
