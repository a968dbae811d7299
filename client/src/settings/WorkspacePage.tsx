import { usePermissions } from '../core/permissions/PermissionsProvider';
import { useSession } from '../core/session/SessionProvider';
import { DangerZone } from './DangerZone';
import { MyWorkspaces } from './MyWorkspaces';
import { useSectionTracking } from './sectionContext';
import { TeamSection } from './TeamSection';
import { WorkspaceIdentity } from './WorkspaceIdentity';

export function WorkspacePage() {
  const { activeCompanyId, role } = useSession();
  const permissions = usePermissions();
  const showTeam = !!activeCompanyId && permissions.can('members.view');
  // The team section may appear once the permissions arrive: it is tracked from then on.
  useSectionTracking(showTeam ? ['espacio', 'equipo'] : ['espacio']);
  const manager = role === 'owner' || role === 'admin';
  return (
    <div className="max-w-4xl">
      <div id="espacio" className="divide-y divide-line">
        {activeCompanyId && manager && <WorkspaceIdentity key={activeCompanyId} companyId={activeCompanyId} />}
        <MyWorkspaces />
      </div>
      {showTeam && <TeamSection key={activeCompanyId} companyId={activeCompanyId} />}
      {activeCompanyId && role === 'owner' && (
        <DangerZone companyId={activeCompanyId} name={permissions.companyName ?? ''} />
      )}
    </div>
  );
}
